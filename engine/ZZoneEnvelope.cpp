/*
 * Combines the zone's envelope times, sustain, gain and pan with its group's settings and turns
 * them into the per-sample rates and linear gains that voices read. Each result is stored in a
 * SharedField, so voices may read them while this runs.
 */
#include "engine/ZZone.h"

#include <algorithm>
#include <cmath>

#include "engine/GainLimits.h"
#include "engine/PanLaw.h"
#include "engine/ZGroup.h"
#include "engine/ZInstrument.h"

void ZZone::updateEnvelope()
{
    const auto& z = settings;
    const float sr = instrument.getSampleRate();

    float attack = z.attackMs, decay = z.decayMs, release = z.releaseMs;
    float sustainOffset = 0.0f;
    float gainDb = z.gainDb;
    float pan = z.pan;
    bool silenced = false;

    if (group != nullptr)
    {
        const auto& g = group->settings;
        attack *= g.attack;
        decay *= g.decay;
        release *= g.release;
        // A group sustain of 1.0 adds nothing; each unit below it lowers the zone's sustain by 30
        // dB, so 0.5 gives -15 dB.
        sustainOffset = (g.sustain - 1.0f) * 30.0f;
        gainDb += g.gainDb;
        pan += g.pan;
        silenced = g.gainDb <= -30.0f;
    }

    float sustain = z.sustainDb + sustainOffset;
    // The negated test also catches NaN: a NaN or positive sustain becomes 0 dB.
    if (! (sustain <= 0.0f))
        sustain = 0.0f;

    // A sustain below full needs a decay to reach it. A release of zero stays only in play mode 1.
    if (sustain < 0.0f && decay == 0.0f)
        decay = 1.0f;
    if (release <= 0.0f && z.playMode != 1)
        release = 1.0f;

    // One-pole coefficient that closes 1 - 1/e of the gap in ms milliseconds: 10 ms at 48000 Hz is
    // 480 samples, giving 1 - exp(-1/480), about 0.00208.
    const auto rate = [sr] (float ms) { return 1.0f - std::exp (-1.0f / (ms * sr / 1000.0f)); };
    attackRate = attack > 0.0f ? rate (attack) : 1.0f;
    decayRate = decay > 0.0f ? rate (decay) : 0.0f;
    releaseRate = release > 0.0f ? rate (release) : 0.0f;
    sustainLevel = std::pow (10.0f, sustain / 20.0f);
    // A damaged gain plays at 0 dB when it is not a number and at the highest level when it is too high.
    if (std::isnan (gainDb))
        gainDb = 0.0f;
    gain = silenced ? 0.0f : std::pow (10.0f, std::min (gainDb, maximumGainDb) / 20.0f);

    if (pan < -1.0f)
        pan = -1.0f;
    else if (pan > 1.0f)
        pan = 1.0f;
    float left = leftGain, right = rightGain;
    applyPanLaw (pan, left, right);
    leftGain = left;
    rightGain = right;
}
