/*
 * Turns controller messages into instrument changes; dispatchEvent calls handleController after it
 * has stored the raw value. Several controllers set an instrument setting and then call
 * updateParameters. Four rewrite one envelope setting in every group and refresh that group's
 * zones. Others set ramp targets, the sustain pedal or the bend range directly. resetControllers
 * does not apply zeros now but queues them through pushMidi.
 */
#include <cmath>

#include "engine/ZInstrument.h"

void ZInstrument::handleController (int number, int value)
{
    const auto v = static_cast<float> (value);
    const auto forEveryGroup = [this] (auto&& change) {
        for (auto& group : groups)
        {
            change (group->settings);
            group->updateZones();
        }
    };

    switch (number)
    {
        case 1:
            // Depth follows this controller only when lfoSource is 1; 127 gives depth 1.
            if (settings.lfoSource == 1)
                settings.lfoDepth = v / 127.0f;
            break;
        case 6:
            // A zero is ignored, so the bend range is never set to 0.
            if (value != 0)
                pitchBendRange = value;
            break;
        case 7:
            // 127 gives 0 dB, 0 gives -60 dB, and 64 gives about -29.8 dB.
            settings.gainDb = static_cast<float> (127 - value) / 127.0f * -60.0f;
            updateParameters();
            break;
        case 8:
        case 10:
            // 64 gives 0, 0 gives -1, and 127 gives about 0.984.
            settings.pan = static_cast<float> (value - 64) * 0.015625f;
            updateParameters();
            break;
        case 11:
            // Only the target changes; the output gain ramp moves toward it. 127 gives 1 and 0
            // gives about 0.032 (-30 dB).
            outputGainTarget = std::pow (10.0f, (static_cast<float> (127 - value) / 127.0f * -30.0f) / 20.0f);
            break;
        case 64:
            sustainPedal = value >= 64;
            // Lifting the pedal releases voices at once.
            if (value < 64)
                releaseVoicesLocked (true, false);
            break;
        case 72:
            // value / 63.5: 127 gives 2.0 and 64 about 1.0.
            forEveryGroup ([value] (ZGroupSettings& s) { s.release = static_cast<float> (value / 63.5); });
            updateParameters();
            break;
        case 73:
            forEveryGroup ([value] (ZGroupSettings& s) { s.attack = static_cast<float> (value / 63.5); });
            updateParameters();
            break;
        case 74:
            // Fifth power of value / 127: 127 gives 1 and 64 about 0.0325. Zero is set directly
            // rather than through log(0).
            settings.filterCutoff = value == 0 ? 0.0f : static_cast<float> (std::exp (std::log (value / 127.0) / 0.2));
            updateParameters();
            break;
        case 75:
            forEveryGroup ([value] (ZGroupSettings& s) { s.decay = static_cast<float> (value / 63.5); });
            updateParameters();
            break;
        case 76:
            // value / 127 * 2: 127 gives 2.0.
            forEveryGroup ([value] (ZGroupSettings& s) { s.sustain = static_cast<float> (value / 127.0 * 2.0); });
            updateParameters();
            break;
        case 91:
            settings.reverbSend = static_cast<float> (value / 127.0);
            updateParameters();
            break;
        case 120:
        case 123:
            releaseVoicesLocked (false, true);
            break;
        case 121:
            resetControllers();
            break;
        default:
            break;
    }
}

void ZInstrument::resetControllers()
{
    // The zeros act at the start of the next block. Timed from the last block's start, a reset queued during a long
    // load would land on the next block's last frame and hold back every event queued behind it.
    for (int c = 0; c < 128; ++c)
    {
        // Skipped controllers keep their values. 121 is skipped so the reset does not queue
        // another reset, which leaves 113 zeros. Among them, 64 at zero lifts the sustain pedal
        // and 120 and 123 release every voice.
        switch (c)
        {
            case 6: case 7: case 8: case 10: case 11: case 40: case 43:
            case 72: case 73: case 74: case 75: case 76: case 89: case 91: case 121:
                continue;
            default:
                pushMidi (0xB0, 0, c, 0, 0);
        }
    }
}
