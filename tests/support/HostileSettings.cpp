/*
 * Lists extreme setting cases for an instrument, its groups and its zones. Each entry pairs a
 * readable name with up to three edits, one per settings block. A {} slot is an empty
 * std::function, so that block is left alone. The list is rebuilt on each call.
 */
#include "tests/support/HostileSettings.h"

#include <cstdint>
#include <limits>

std::vector<HostileSetting> hostileSettings()
{
    // intMin and intMax fill the integer fields, big is the largest finite float, and nan is a
    // quiet NaN for the float fields.
    constexpr auto intMin = std::numeric_limits<std::int32_t>::min();
    constexpr auto intMax = std::numeric_limits<std::int32_t>::max();
    constexpr auto big = std::numeric_limits<float>::max();
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();

    using I = ZInstrumentSettings;
    using G = ZGroupSettings;
    using Z = ZZoneSettings;
    // Some entries set a companion field before the extreme one. The velocity offset cases first
    // give the floor a small value: 1, -1 or 0. Each LFO depth case pairs lfoSource 0 with a
    // different lfoTarget: 1, 2 or 3. The glide cases set voiceMode 1. The zone sustain NaN case
    // also sets decayMs to 1. Several entries edit more than one block: one gives the zone and the
    // group a gain of 1e9 each. The last sets instrument, group and zone gains at once, so the
    // large values meet in a single voice.
    std::vector<HostileSetting> list {
        { "velocity floor INT32_MIN", [] (I& s) { s.velocityFloorDb = intMin; }, {}, {} },
        { "velocity floor INT32_MAX", [] (I& s) { s.velocityFloorDb = intMax; }, {}, {} },
        { "velocity floor 1000 dB", [] (I& s) { s.velocityFloorDb = 1000; }, {}, {} },
        { "velocity offset INT32_MAX", [] (I& s) { s.velocityFloorDb = 1; s.velocityOffsetDb = intMax; }, {}, {} },
        { "velocity offset INT32_MIN", [] (I& s) { s.velocityFloorDb = -1; s.velocityOffsetDb = intMin; }, {}, {} },
        { "velocity offset 1000 dB", [] (I& s) { s.velocityFloorDb = 0; s.velocityOffsetDb = 1000; }, {}, {} },
        { "instrument gain 1e9", [] (I& s) { s.gainDb = 1.0e9f; }, {}, {} },
        { "instrument gain 700 dB", [] (I& s) { s.gainDb = 700.0f; }, {}, {} },
        { "instrument pan FLT_MAX", [] (I& s) { s.pan = big; }, {}, {} },
        { "instrument pan -1e9", [] (I& s) { s.pan = -1.0e9f; }, {}, {} },
        { "pitch LFO depth FLT_MAX", [] (I& s) { s.lfoTarget = 1; s.lfoDepth = big; s.lfoSource = 0; }, {}, {} },
        { "expression LFO depth FLT_MAX", [] (I& s) { s.lfoTarget = 2; s.lfoDepth = big; s.lfoSource = 0; }, {}, {} },
        { "pan LFO depth FLT_MAX", [] (I& s) { s.lfoTarget = 3; s.lfoDepth = big; s.lfoSource = 0; }, {}, {} },
        { "LFO rate FLT_MAX", [] (I& s) { s.lfoDepth = 1.0f; s.lfoSource = 0; s.lfoRate = big; }, {}, {} },
        { "glide time FLT_MAX", [] (I& s) { s.voiceMode = 1; s.glideTime = big; }, {}, {} },
        { "glide time 1e-30", [] (I& s) { s.voiceMode = 1; s.glideTime = 1.0e-30f; }, {}, {} },
        { "group gain 1e9", {}, [] (G& g) { g.gainDb = 1.0e9f; }, {} },
        { "group gain FLT_MAX", {}, [] (G& g) { g.gainDb = big; }, {} },
        { "group pan FLT_MAX", {}, [] (G& g) { g.pan = big; }, {} },
        { "group tune FLT_MAX", {}, [] (G& g) { g.tune = big; }, {} },
        { "group tune -FLT_MAX", {}, [] (G& g) { g.tune = -big; }, {} },
        { "group envelope times FLT_MAX", {}, [] (G& g) { g.attack = g.decay = g.release = big; }, {} },
        { "group sustain FLT_MAX", {}, [] (G& g) { g.sustain = big; }, {} },
        { "group sustain -FLT_MAX", {}, [] (G& g) { g.sustain = -big; }, {} },
        { "zone root key INT32_MIN", {}, {}, [] (Z& z) { z.rootKey = intMin; } },
        { "zone root key INT32_MAX", {}, {}, [] (Z& z) { z.rootKey = intMax; } },
        { "zone gain FLT_MAX", {}, {}, [] (Z& z) { z.gainDb = big; } },
        { "zone gain 1e9 with group gain 1e9", {}, [] (G& g) { g.gainDb = 1.0e9f; }, [] (Z& z) { z.gainDb = 1.0e9f; } },
        { "zone gain not a number", {}, {}, [] (Z& z) { z.gainDb = nan; } },
        { "zone pan FLT_MAX", {}, {}, [] (Z& z) { z.pan = big; } },
        { "zone sustain not a number", {}, {}, [] (Z& z) { z.sustainDb = nan; z.decayMs = 1.0f; } },
        { "zone fine tune FLT_MAX", {}, {}, [] (Z& z) { z.fineTuneCents = big; } },
        { "zone fine tune not a number", {}, {}, [] (Z& z) { z.fineTuneCents = nan; } },
        { "zone envelope times not numbers", {}, {}, [] (Z& z) { z.attackMs = z.decayMs = z.releaseMs = nan; } },
        { "every gain at its largest", [] (I& s) { s.gainDb = 700.0f; s.velocityFloorDb = 1000; },
          [] (G& g) { g.gainDb = 1.0e9f; g.pan = big; }, [] (Z& z) { z.gainDb = big; } },
    };
    // Returned by value, so each caller gets its own list to run through.
    return list;
}
