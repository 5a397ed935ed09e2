/*
 * Declares the group settings block as a field list that SettingsBlockLayout.h expands. One
 * expansion declares the struct's fields and another checks the layout against its stated size.
 * Each FIELD entry gives the value of a group the engine creates and its fixed byte offset. The
 * reserved run of 484 bytes at offset 96 ends the block at 96 + 484 = 580.
 */
#pragma once

#include "engine/SharedField.h"

// One group's settings: 580 bytes, little-endian, stored raw in instrument files and in the plug-in state.
// Columns: type, name, byte offset, value of a group the engine creates. Note that velocityHigh precedes velocityLow.
#define Z_GROUP_SETTINGS_LAYOUT(FIELD, RESERVED)   \
    FIELD (std::int32_t, triggerMode, 0, 0)        \
    FIELD (std::int32_t, triggerChannel, 4, 0)     \
    FIELD (std::int32_t, triggerNote, 8, 0)        \
    FIELD (std::int32_t, triggerController, 12, 1) \
    FIELD (std::int32_t, triggerValueLow, 16, 0)   \
    FIELD (std::int32_t, triggerValueHigh, 20, 0)  \
    FIELD (std::int32_t, triggerProgram, 24, 0)    \
    FIELD (std::int32_t, zoneSelection, 28, 0)     \
    FIELD (float, attack, 32, 1.0f)                \
    FIELD (float, decay, 36, 1.0f)                 \
    FIELD (float, sustain, 40, 1.0f)               \
    FIELD (float, release, 44, 1.0f)               \
    FIELD (std::int32_t, keyLow, 48, 0)            \
    FIELD (std::int32_t, keyHigh, 52, 127)         \
    FIELD (std::int32_t, velocityHigh, 56, 127)    \
    FIELD (std::int32_t, velocityLow, 60, 0)       \
    FIELD (std::int32_t, releaseTrigger, 64, 0)    \
    FIELD (float, releaseDecayTime, 68, 0.0f)      \
    FIELD (float, gainDb, 72, 0.0f)                \
    FIELD (std::int32_t, disabled, 76, 0)          \
    FIELD (std::int32_t, outputBus, 80, 0)         \
    FIELD (float, pan, 84, 0.0f)                   \
    FIELD (std::int32_t, active, 88, 0)            \
    FIELD (float, tune, 92, 0.0f)                  \
    RESERVED (reserved96, 96, 484)

#include "engine/SettingsBlockLayout.h"

// The members come from the layout macro.
struct ZGroupSettings
{
    Z_DECLARE_SETTINGS_BLOCK (ZGroupSettings, Z_GROUP_SETTINGS_LAYOUT)
};

// Ties the expanded fields to the 580-byte size the file format stores.
Z_CHECK_SETTINGS_BLOCK (ZGroupSettings, Z_GROUP_SETTINGS_LAYOUT, 580);
