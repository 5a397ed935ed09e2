/*
 * Builds the host parameter tree from three fixed tables: instrument settings, effects that each
 * have an on/off switch followed by their values, and per-group settings repeated for
 * numGroupParameterSets groups. Each parameter is handed to a JUCE parameter group, which owns it,
 * while a raw pointer goes into hostParameters. That list keeps creation order, and the processor
 * walks it to apply pending host changes, to reapply changes after a load and to patch saved
 * state. createHostParameters is the only code shown that fills the list.
 */
#include "plugin/CKVT.h"

#include "plugin/CKVTParameters.h"

namespace
{
    using InstrumentFloat = SharedField<float> ZInstrumentSettings::*;
    using InstrumentFlag = SharedField<std::int32_t> ZInstrumentSettings::*;

    // One instrument-level float parameter. id becomes the host parameter ID string, and field is
    // the ZInstrumentSettings member its value is written to. CKVTParameter treats ids 1 and 10
    // specially (scaling and skew), so moving those ids to other rows changes how those rows
    // behave.
    struct FloatSpec
    {
        int id;
        const char* name;
        float minimum, maximum, defaultValue;
        const char* label;
        InstrumentFloat field;
    };

    // An effect's subgroup. The switch becomes a CKVTBoolParameter that writes 1 or 0 into
    // switchField, and the values follow it in table order.
    struct EffectSpec
    {
        const char* groupId;
        const char* groupName;
        int switchId;
        const char* switchName;
        InstrumentFlag switchField;
        std::vector<FloatSpec> values;
    };

    // A per-group setting, copied into every group set. type is both the last part of the
    // parameter ID and the case CKVTGroupParameter::writeValue switches on, so a type without a
    // case there gives a parameter that never writes anything.
    struct GroupSpec
    {
        int type;
        const char* word;
        float minimum, maximum, defaultValue;
        const char* label;
    };

    const std::vector<FloatSpec>& instrumentSpecs()
    {
        // The table is a function-local static, built once on first use. Row order, not id order,
        // is the order the host sees: Glide Time (id 1) comes third.
        static const std::vector<FloatSpec> specs {
            { 2, "Gain", -60.0f, 6.0f, 0.0f, "dB", &ZInstrumentSettings::gainDb },
            { 3, "Pan", -1.0f, 1.0f, 0.0f, "", &ZInstrumentSettings::pan },
            { 1, "Glide Time", 0.0f, 1.0f, 0.0f, "s", &ZInstrumentSettings::glideTime },
            { 10, "Filter Cutoff Frequency", 0.0f, 1.0f, 1.0f, "", &ZInstrumentSettings::filterCutoff },
            { 4, "LFO Rate", 0.001f, 20.0f, 1.0f, "hz", &ZInstrumentSettings::lfoRate },
            { 5, "LFO Depth", 0.0f, 1.0f, 1.0f, "", &ZInstrumentSettings::lfoDepth },
        };
        return specs;
    }

    const std::vector<EffectSpec>& effectSpecs()
    {
        // Ids need not ascend (chorus lists 409 before 408), but each must stay unique because it
        // becomes the host ID.
        static const std::vector<EffectSpec> specs {
            { "dist", "Distortion Parameters", 200, "Distortion Enable", &ZInstrumentSettings::distortionEnabled,
              { { 400, "Distortion Drive", 0.0f, 1.0f, 0.0f, "", &ZInstrumentSettings::distortionDrive },
                { 401, "Distortion Gain", 0.0f, 1.0f, 0.0f, "", &ZInstrumentSettings::distortionGain },
                { 402, "Distortion Mix", 0.0f, 1.0f, 0.0f, "", &ZInstrumentSettings::distortionMix } } },
            { "delay", "Delay Parameters", 201, "Delay Enable", &ZInstrumentSettings::delayEnabled,
              { { 405, "Delay Time", 0.0f, 8.0f, 0.0f, "s", &ZInstrumentSettings::delayTime },
                { 406, "Delay Feedback", 0.0f, 1.0f, 0.0f, "", &ZInstrumentSettings::delayFeedback },
                { 407, "Delay Mix", 0.0f, 1.0f, 0.0f, "", &ZInstrumentSettings::delayMix } } },
            { "chorus", "Chorus Parameters", 202, "Chorus Enable", &ZInstrumentSettings::chorusEnabled,
              { { 409, "Chorus Mod", 0.0f, 1.0f, 0.0f, "", &ZInstrumentSettings::chorusMod },
                { 408, "Chorus Frequency", 0.0f, 1.0f, 0.0f, "", &ZInstrumentSettings::chorusFrequency },
                { 410, "Chorus Mix", 0.0f, 1.0f, 0.0f, "", &ZInstrumentSettings::chorusMix } } },
            { "reverb", "Reverb Parameters", 203, "Reverb Enable", &ZInstrumentSettings::reverbEnabled,
              { { 411, "Reverb Size", 0.0f, 1.0f, 0.0f, "", &ZInstrumentSettings::reverbSize },
                { 412, "Reverb Damping", 0.0f, 1.0f, 0.0f, "", &ZInstrumentSettings::reverbDamping },
                { 413, "Reverb Width", 0.0f, 1.0f, 0.0f, "", &ZInstrumentSettings::reverbWidth },
                { 414, "Reverb Mix", 0.0f, 1.0f, 0.0f, "", &ZInstrumentSettings::reverbMix } } },
        };
        return specs;
    }

    const std::vector<GroupSpec>& groupSpecs()
    {
        // Values are written to the group block unscaled, so these ranges are the engine's own
        // units.
        static const std::vector<GroupSpec> specs {
            { 100, "Gain", -60.0f, 6.0f, 0.0f, "dB" },
            { 106, "Pan", -1.0f, 1.0f, 0.0f, "" },
            { 107, "Tune", -12.0f, 12.0f, 0.0f, "semitone" },
            { 101, "Attack", 0.0f, 2.0f, 1.0f, "" },
            { 102, "Decay", 0.0f, 2.0f, 1.0f, "" },
            { 103, "Sustain", 0.0f, 2.0f, 1.0f, "" },
            { 104, "Release", 0.0f, 2.0f, 1.0f, "" },
        };
        return specs;
    }
}

// Parameters are added group by group, so hostParameters and the host's list share one order:
// instrument first, then each effect's switch before its values, then the group sets.
void CKVT::createHostParameters()
{
    auto addFloat = [this] (juce::AudioProcessorParameterGroup& group, const FloatSpec& spec) {
        auto parameter = std::make_unique<CKVTParameter> (*this, spec.id, spec.name, spec.label, spec.minimum, spec.maximum,
                                                          spec.defaultValue, spec.field);
        // The pointer is taken before ownership moves into the group; the parameter stays alive
        // because the processor owns the tree once addParameterGroup has taken it.
        hostParameters.push_back (parameter.get());
        group.addChild (std::move (parameter));
    };

    auto instrument = std::make_unique<juce::AudioProcessorParameterGroup> ("instrument", "Instrument Parameters", "-");
    for (const auto& spec : instrumentSpecs())
        addFloat (*instrument, spec);
    addParameterGroup (std::move (instrument));

    auto effects = std::make_unique<juce::AudioProcessorParameterGroup> ("fxs", "Effect Parameters", "-");
    for (const auto& effect : effectSpecs())
    {
        auto group = std::make_unique<juce::AudioProcessorParameterGroup> (effect.groupId, effect.groupName, "-");
        auto enable = std::make_unique<CKVTBoolParameter> (*this, effect.switchId, effect.switchName, false, effect.switchField);
        hostParameters.push_back (enable.get());
        group->addChild (std::move (enable));
        for (const auto& spec : effect.values)
            addFloat (*group, spec);
        effects->addChild (std::move (group));
    }
    addParameterGroup (std::move (effects));

    auto groups = std::make_unique<juce::AudioProcessorParameterGroup> ("groups", "Group Parameters", "-");
    // k is 1-based for names only; the parameter gets group index k - 1, matching engine.getGroup.
    // Set 1 therefore drives the instrument's first group, and its Gain has ID "0 100".
    for (int k = 1; k <= numGroupParameterSets; ++k)
    {
        const auto id = "Group " + juce::String (k) + " ";
        auto group = std::make_unique<juce::AudioProcessorParameterGroup> (id, id + " Parameters", "-");
        for (const auto& spec : groupSpecs())
        {
            auto parameter = std::make_unique<CKVTGroupParameter> (*this, spec.type, id + spec.word, spec.label, spec.minimum,
                                                                   spec.maximum, spec.defaultValue, k - 1);
            hostParameters.push_back (parameter.get());
            group->addChild (std::move (parameter));
        }
        groups->addChild (std::move (group));
    }
    addParameterGroup (std::move (groups));
}
