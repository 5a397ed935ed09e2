/*
 * A table maps each numeric id to one setting. Each row holds a target kind, a member pointer for
 * that target, a forward mapping from the control's value to the setting, an inverse mapping back,
 * a double-click value and what to recompute after an edit. applyControlValue uses the forward
 * mapping to write, and controlValueFromEngine uses the inverse to read. defaultControlValue and
 * recomputeAfter look up the same row. Rows are found through ControlId::findRow, so a text id
 * such as "2" finds the same row as the number 2.
 */
#include "gui/ControlMapping.h"

#include <cmath>

#include "engine/ZInstrument.h"
#include "gui/ControlId.h"

namespace
{
    using InstrumentFloat = SharedField<float> ZInstrumentSettings::*;
    using InstrumentInt = SharedField<std::int32_t> ZInstrumentSettings::*;
    using GroupFloat = SharedField<float> ZGroupSettings::*;

    // The target picks which of the three member pointers is used; pitchBend uses none and goes
    // through the engine's pitch-bend calls.
    enum class Target { instrumentFloat, instrumentInt, groupFloat, pitchBend };

    struct Row
    {
        int id;
        Target target;
        InstrumentFloat instrumentFloat;
        InstrumentInt instrumentInt;
        GroupFloat groupFloat;
        // Maps a control value (0 to 1) to the setting.
        double (*forward) (double);
        // Maps a setting back to a control value.
        double (*inverse) (double);
        // A control value in 0 to 1, like x, not a setting.
        double doubleClick;  // -1: none
        // Read after every write: parameters means engine.updateParameters once, zones means
        // updateZones on each written group.
        ControlMapping::Recompute after;
    };

    using R = ControlMapping::Recompute;

    using Mapping = double (*) (double);

    // Each helper fills only the pointer that matches its target and leaves the other two null.
    constexpr Row instrumentF (int id, InstrumentFloat f, Mapping fw, Mapping inv, double dc, R after)
    {
        return { id, Target::instrumentFloat, f, nullptr, nullptr, fw, inv, dc, after };
    }

    constexpr Row instrumentI (int id, InstrumentInt f, Mapping fw, Mapping inv, double dc, R after)
    {
        return { id, Target::instrumentInt, nullptr, f, nullptr, fw, inv, dc, after };
    }

    constexpr Row groupF (int id, GroupFloat f, Mapping fw, Mapping inv, double dc, R after)
    {
        return { id, Target::groupFloat, nullptr, nullptr, f, fw, inv, dc, after };
    }

    double same (double v) { return v; }
    // x = 1 gives 6 and x = 0 gives -30; the double-click value 1 - 6/36 ≈ 0.833 gives 0.
    double gainForward (double x) { return (x - 1.0) * 36.0 + 6.0; }
    double gainInverse (double v) { return (v - 6.0) / 36.0 + 1.0; }
    // 0 gives -1, 0.5 gives 0, 1 gives 1.
    double panForward (double x) { return (x - 0.5) * 2.0; }
    double panInverse (double v) { return (v + 1.0) * 0.5; }
    // x = 0.5 gives 500.
    double msForward (double x) { return x * 1000.0; }
    double msInverse (double v) { return v / 1000.0; }
    // x = 0.5 gives 1.0.
    double envelopeForward (double x) { return x * 2.0; }
    double envelopeInverse (double v) { return v * 0.5; }

    // findRow returns the first row with a matching id, so each id should appear only once.
    const Row rows[] = {
        instrumentF (1, &ZInstrumentSettings::glideTime, msForward, msInverse, 0.5, R::nothing),
        instrumentF (2, &ZInstrumentSettings::gainDb, gainForward, gainInverse, 1.0 - 6.0 / 36.0, R::parameters),
        instrumentF (3, &ZInstrumentSettings::pan, panForward, panInverse, 0.5, R::parameters),
        instrumentF (4, &ZInstrumentSettings::lfoRate, [] (double x) { return (x + 0.001) * 20.0; },
                     [] (double v) { return v / 20.0; }, 0.0, R::parameters),
        instrumentF (5, &ZInstrumentSettings::lfoDepth, same, same, 0.0, R::nothing),
        instrumentF (6, &ZInstrumentSettings::reverbSend, same, same, 0.0, R::parameters),
        instrumentI (7, &ZInstrumentSettings::velocityFloorDb, [] (double x) { return (x - 1.0) * 60.0; },
                     [] (double v) { return v / 60.0 + 1.0; }, 0.0, R::parameters),
        instrumentI (8, &ZInstrumentSettings::velocityOffsetDb, [] (double x) { return (x - 1.0) * 30.0; },
                     [] (double v) { return v / 30.0 + 1.0; }, 1.0, R::parameters),
        { 9, Target::pitchBend, nullptr, nullptr, nullptr, panForward, [] (double v) { return v * 0.5 + 0.5; }, 0.5,
          R::nothing },
        instrumentF (10, &ZInstrumentSettings::filterCutoff, same, same, 1.0, R::parameters),
        instrumentI (11, &ZInstrumentSettings::fixedVelocity, [] (double x) { return x * 127.0; },
                     [] (double v) { return v / 127.0; }, -1.0, R::nothing),

        groupF (100, &ZGroupSettings::gainDb, gainForward, gainInverse, 1.0 - 6.0 / 36.0, R::zones),
        groupF (101, &ZGroupSettings::attack, envelopeForward, envelopeInverse, 0.5, R::zones),
        groupF (102, &ZGroupSettings::decay, envelopeForward, envelopeInverse, 0.5, R::zones),
        groupF (103, &ZGroupSettings::sustain, envelopeForward, envelopeInverse, 0.5, R::zones),
        groupF (104, &ZGroupSettings::release, envelopeForward, envelopeInverse, 0.5, R::zones),
        groupF (105, &ZGroupSettings::releaseDecayTime, msForward, msInverse, 0.0, R::zones),
        groupF (106, &ZGroupSettings::pan, panForward, panInverse, 0.5, R::zones),
        groupF (107, &ZGroupSettings::tune, [] (double x) { return (x - 0.5) * 24.0; },
                [] (double v) { return (v + 12.0) / 24.0; }, 0.5, R::nothing),

        instrumentF (400, &ZInstrumentSettings::distortionDrive, same, same, 0.5, R::parameters),
        instrumentF (401, &ZInstrumentSettings::distortionGain, same, same, 0.5, R::parameters),
        instrumentF (402, &ZInstrumentSettings::distortionMix, same, same, 0.5, R::parameters),
        instrumentF (405, &ZInstrumentSettings::delayTime, same, same, 0.25, R::parameters),
        instrumentF (406, &ZInstrumentSettings::delayFeedback, same, same, 0.3, R::parameters),
        instrumentF (407, &ZInstrumentSettings::delayMix, same, same, 0.5, R::parameters),
        instrumentF (408, &ZInstrumentSettings::chorusFrequency, same, same, 0.5, R::parameters),
        instrumentF (409, &ZInstrumentSettings::chorusMod, same, same, 0.5, R::parameters),
        instrumentF (410, &ZInstrumentSettings::chorusMix, same, same, 0.5, R::parameters),
        instrumentF (411, &ZInstrumentSettings::reverbSize, same, same, 0.5, R::parameters),
        instrumentF (412, &ZInstrumentSettings::reverbDamping, same, same, 0.5, R::parameters),
        instrumentF (413, &ZInstrumentSettings::reverbWidth, same, same, 0.5, R::parameters),
        instrumentF (414, &ZInstrumentSettings::reverbMix, same, same, 0.5, R::parameters),
    };

    // A linear search over the rows; a text id that is no number finds nothing.
    const Row* findRow (const juce::var& id) { return ControlId::findRow (rows, id); }

    // Whole-number fields take the forward result truncated toward zero; a result beyond the field's range
    // cannot come from a value 0 to 1.
    std::int32_t truncated (double value)
    {
        // The value is truncated first, then clamped so the cast stays defined: -59.9 becomes -59.
        return static_cast<std::int32_t> (juce::jlimit (-2147483648.0, 2147483647.0, std::trunc (value)));
    }
}

namespace ControlMapping
{
    void applyControlValue (ZInstrument& engine, const juce::Array<ZGroup*>& groups, const juce::var& id, double x)
    {
        // A NaN or infinite x writes nothing and queues nothing.
        if (! std::isfinite (x))
            return;

        if (const auto controller = ControlId::controllerNumber (id))
        {
            // x is scaled by 127 and rounded half away from zero: 0.5 gives lround (63.5) = 64.
            engine.pushMidi (0xB0, 0, *controller, static_cast<int> (std::lround (x * 127.0)), -1);
            return;
        }

        const auto* row = findRow (id);
        if (row == nullptr)
            return;

        // Computed once and, for group ids, written unchanged to every group.
        const double value = row->forward (x);
        switch (row->target)
        {
            case Target::instrumentFloat: engine.settings.*(row->instrumentFloat) = static_cast<float> (value); break;
            case Target::instrumentInt:   engine.settings.*(row->instrumentInt) = truncated (value); break;
            case Target::pitchBend:       engine.setPitchBend (static_cast<float> (value)); break;
            // Null entries are skipped. This branch returns before the parameters check, so group
            // rows never call updateParameters.
            case Target::groupFloat:
                for (auto* group : groups)
                {
                    if (group == nullptr)
                        continue;
                    group->settings.*(row->groupFloat) = static_cast<float> (value);
                    if (row->after == Recompute::zones)
                        group->updateZones();
                }
                return;
        }

        // Only instrument and pitch-bend rows reach this point.
        if (row->after == Recompute::parameters)
            engine.updateParameters();
    }

    double controlValueFromEngine (const ZInstrument& engine, const ZGroup* group, const juce::var& id)
    {
        const auto* row = findRow (id);
        if (row == nullptr)
            return 0.0;

        double setting = 0.0;
        switch (row->target)
        {
            case Target::instrumentFloat: setting = engine.settings.*(row->instrumentFloat); break;
            case Target::instrumentInt:   setting = engine.settings.*(row->instrumentInt); break;
            case Target::pitchBend:       setting = engine.getPitchBend(); break;
            case Target::groupFloat:
                // Without a group there is no setting to read, so the control shows 0.
                if (group == nullptr)
                    return 0.0;
                setting = group->settings.*(row->groupFloat);
                break;
        }

        const double value = row->inverse (setting);
        // A setting that maps to NaN or infinity shows as 0.
        return std::isfinite (value) ? value : 0.0;
    }

    double defaultControlValue (const juce::var& id)
    {
        const auto* row = findRow (id);
        // -1 means no double-click value, both for unknown ids and for rows that store -1 (id 11).
        return row != nullptr ? row->doubleClick : -1.0;
    }

    Recompute recomputeAfter (const juce::var& id)
    {
        const auto* row = findRow (id);
        return row != nullptr ? row->after : Recompute::nothing;
    }

    bool isSkewed (const juce::var& id)
    {
        const auto n = ControlId::number (id);
        // An id that is no number compares unequal to both, so text ids are never skewed.
        return n == 1 || n == 10;
    }
}
