#pragma once

// The per-sample rates a voice's envelope follows, taken from its zone each frame (they may change while a note
// sounds).
struct EnvelopeRates
{
    float attackRate = 1.0f;
    float decayRate = 0.0f;
    float releaseRate = 0.0f;
    float sustainLevel = 1.0f;
};

// A one-pole attack/decay/sustain/release envelope, advanced one output frame at a time. The attack aims past 1 and
// the release below 0, so that a full attack or release takes about one time constant of its rate.
struct VoiceEnvelope
{
    static constexpr float attackTarget = 1.5873016f;
    static constexpr float releaseTarget = -0.5873016f;
    // Takes a voice from full level to silence in 44 frames.
    static constexpr float fastReleaseRate = 0.02242f;

    float level = 0.0f;
    bool attacking = false;
    bool releasing = false;

    void startAttack() noexcept
    {
        attacking = true;
        releasing = false;
    }

    // One frame. `fast` selects the fast release rate. Returns false when the release has reached silence.
    bool advance (const EnvelopeRates& rates, bool fast) noexcept;
};
