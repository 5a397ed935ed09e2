/*
 * Describes the instrument-wide settings block through one layout list that SettingsBlockLayout.h
 * expands. Each FIELD line gives a type, name, byte offset and default, and RESERVED lines hold
 * bytes with no field. Every field takes 4 bytes, with offsets from 0 to 188 in steps of 4.
 * reserved88 fills one slot, and reserved192 pads from 192 to the 592-byte end. Because the bytes
 * are stored raw, a field's offset and type fix its place in saved files and plug-in state.
 */
#pragma once

#include "engine/SharedField.h"

// Instrument-wide settings: 592 bytes, little-endian, stored raw in instrument files and in the plug-in state.
// Columns: type, name, byte offset, value of a newly constructed engine. Flags are int32: 0 is off, anything else on.
// The four leading pairs are the active and the saved copy of the engine settings that only a load changes.
#define Z_INSTRUMENT_SETTINGS_LAYOUT(FIELD, RESERVED)          \
    FIELD (std::int32_t, streamBufferFrames, 0, 44100)          \
    FIELD (std::int32_t, savedStreamBufferFrames, 4, 44100)     \
    FIELD (std::int32_t, use16BitSamples, 8, 1)                 \
    FIELD (std::int32_t, savedUse16BitSamples, 12, 1)           \
    FIELD (std::int32_t, diskStreaming, 16, 1)                  \
    FIELD (std::int32_t, savedDiskStreaming, 20, 1)             \
    FIELD (std::int32_t, polyphony, 24, 32)                     \
    FIELD (std::int32_t, savedPolyphony, 28, 32)                \
    FIELD (std::int32_t, interpolation, 32, 2)                  \
    FIELD (std::int32_t, velocityCurve, 36, 0)                  \
    FIELD (std::int32_t, voiceMode, 40, 0)                      \
    FIELD (float, glideTime, 44, 0.0f)                          \
    FIELD (float, gainDb, 48, 0.0f)                             \
    FIELD (float, pan, 52, 0.0f)                                \
    FIELD (std::int32_t, lfoWaveform, 56, 0)                    \
    FIELD (std::int32_t, lfoTarget, 60, 1)                      \
    FIELD (std::int32_t, lfoSource, 64, 1)                      \
    FIELD (float, lfoRate, 68, 3.0f)                            \
    FIELD (float, lfoDepth, 72, 0.0f)                           \
    FIELD (float, reverbSend, 76, 0.0f)                         \
    FIELD (std::int32_t, velocityFloorDb, 80, -48)              \
    FIELD (std::int32_t, velocityOffsetDb, 84, 0)               \
    RESERVED (reserved88, 88, 4)                                \
    FIELD (std::int32_t, filterType, 92, 0)                     \
    FIELD (float, filterCutoff, 96, 0.0f)                       \
    FIELD (std::uint32_t, accentColour, 100, 0u)                \
    FIELD (std::int32_t, clipOutput, 104, 1)                    \
    FIELD (std::int32_t, distortionEnabled, 108, 0)             \
    FIELD (float, distortionDrive, 112, 1.0f)                   \
    FIELD (float, distortionGain, 116, 0.7f)                    \
    FIELD (float, distortionMix, 120, 0.5f)                     \
    FIELD (std::int32_t, fixedVelocity, 124, 0)                 \
    FIELD (std::int32_t, convolutionEnabled, 128, 0)            \
    FIELD (std::int32_t, delaySyncRight, 132, 0)                \
    FIELD (std::int32_t, delayEnabled, 136, 0)                  \
    FIELD (float, delayTime, 140, 0.25f)                        \
    FIELD (std::int32_t, delaySyncLeft, 144, 0)                 \
    FIELD (float, delayFeedback, 148, 0.01f)                    \
    FIELD (float, delayMix, 152, 0.5f)                          \
    FIELD (std::int32_t, chorusEnabled, 156, 0)                 \
    FIELD (float, chorusFrequency, 160, 0.5f)                   \
    FIELD (float, chorusMod, 164, 0.5f)                         \
    FIELD (float, chorusMix, 168, 0.5f)                         \
    FIELD (std::int32_t, reverbEnabled, 172, 0)                 \
    FIELD (float, reverbSize, 176, 0.6f)                        \
    FIELD (float, reverbDamping, 180, 1.0f)                     \
    FIELD (float, reverbWidth, 184, 0.7f)                       \
    FIELD (float, reverbMix, 188, 0.5f)                         \
    RESERVED (reserved192, 192, 400)

#include "engine/SettingsBlockLayout.h"

// Its members come only from the layout list. A new setting therefore needs a FIELD line with a
// free offset, taken from the reserved bytes so the total stays 592.
struct ZInstrumentSettings
{
    Z_DECLARE_SETTINGS_BLOCK (ZInstrumentSettings, Z_INSTRUMENT_SETTINGS_LAYOUT)
};

// 592 is 192 bytes of fields and reserved88 plus the 400 reserved bytes that follow.
Z_CHECK_SETTINGS_BLOCK (ZInstrumentSettings, Z_INSTRUMENT_SETTINGS_LAYOUT, 592);
