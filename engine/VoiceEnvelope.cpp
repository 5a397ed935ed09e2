/*
 * Advances the envelope one frame; a release takes over from attack and decay.
 */
#include "engine/VoiceEnvelope.h"

bool VoiceEnvelope::advance (const EnvelopeRates& rates, bool fast) noexcept
{
    if (releasing)
    {
        // A zero release rate ends the note this frame: from level 0 the step stays at 0, or goes
        // below 0 at the fast rate, and false is returned.
        if (rates.releaseRate == 0.0f)
            level = 0.0f;

        const float rate = fast ? fastReleaseRate : rates.releaseRate;
        level += (releaseTarget - level) * rate;
        return level > 0.0f;
    }

    if (attacking)
    {
        level += (attackTarget - level) * rates.attackRate;

        if (level > 1.0f)
        {
            level = 1.0f;
            attacking = false;
        }
    }
    else if (rates.decayRate != 0.0f)
    {
        level += (rates.sustainLevel - level) * rates.decayRate;
    }

    return true;
}
