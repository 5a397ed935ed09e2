#pragma once

#include "engine/SharedField.h"

// One zone's settings: 608 bytes, little-endian, stored raw in instrument files. A new block is all zero; opening
// the zone's sample fills in its own values before the file's block is read over them.
// Frame positions are uint64 and count sample frames of the zone's sound. Note that velocityHigh precedes velocityLow.
#define Z_ZONE_SETTINGS_LAYOUT(FIELD, RESERVED)      \
    FIELD (std::int32_t, rootKey, 0, 0)              \
    FIELD (std::int32_t, keyLow, 4, 0)               \
    FIELD (std::int32_t, keyHigh, 8, 0)              \
    FIELD (std::int32_t, velocityHigh, 12, 0)        \
    FIELD (std::int32_t, velocityLow, 16, 0)         \
    FIELD (std::int32_t, playMode, 20, 0)            \
    FIELD (std::uint64_t, startFrame, 24, 0u)        \
    FIELD (std::uint64_t, endFrame, 32, 0u)          \
    FIELD (std::uint64_t, loopStart, 40, 0u)         \
    FIELD (std::uint64_t, loopEnd, 48, 0u)           \
    FIELD (float, gainDb, 56, 0.0f)                  \
    FIELD (float, pan, 60, 0.0f)                     \
    FIELD (float, attackMs, 64, 0.0f)                \
    FIELD (float, decayMs, 68, 0.0f)                 \
    FIELD (float, sustainDb, 72, 0.0f)               \
    FIELD (float, releaseMs, 76, 0.0f)               \
    FIELD (float, fineTuneCents, 80, 0.0f)           \
    FIELD (std::int32_t, fixedPitch, 84, 0)          \
    FIELD (std::int32_t, ignoreVelocity, 88, 0)      \
    FIELD (std::int32_t, exclusiveGroup, 92, 0)      \
    FIELD (std::int32_t, loopCrossfade, 96, 0)       \
    RESERVED (reserved100, 100, 508)

#include "engine/SettingsBlockLayout.h"

struct alignas (8) ZZoneSettings
{
    Z_DECLARE_SETTINGS_BLOCK (ZZoneSettings, Z_ZONE_SETTINGS_LAYOUT)
};

Z_CHECK_SETTINGS_BLOCK (ZZoneSettings, Z_ZONE_SETTINGS_LAYOUT, 608);
