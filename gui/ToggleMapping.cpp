/*
 * Maps a button's numeric id to an on/off flag of the instrument's groups or effects, both to
 * apply a click and to read back the state a button should show. Group ids act on every non-null
 * group in the list given. Effect ids go through a pointer to a member of the instrument's
 * settings, which both directions share, so reading and writing address the same field. Ids that
 * do not convert to a number, or that carry no flag, are reported as not handled.
 */
#include "gui/ToggleMapping.h"

#include "engine/ZInstrument.h"
#include "gui/ControlId.h"

namespace
{
    using InstrumentInt = SharedField<std::int32_t> ZInstrumentSettings::*;

    // Returns null for any id that is not an effect switch, and both callers treat that as no
    // flag.
    InstrumentInt effectSwitch (int id)
    {
        switch (id)
        {
            case 200: return &ZInstrumentSettings::distortionEnabled;
            case 201: return &ZInstrumentSettings::delayEnabled;
            case 202: return &ZInstrumentSettings::chorusEnabled;
            case 203: return &ZInstrumentSettings::reverbEnabled;
            case 204: return &ZInstrumentSettings::convolutionEnabled;
            default:  return nullptr;
        }
    }
}

namespace ToggleMapping
{
    bool applyToggle (ZInstrument& engine, const juce::Array<ZGroup*>& groups, const juce::var& id, bool on,
                      bool toggleable)
    {
        const auto n = ControlId::number (id);
        if (! n.has_value())
            return false;

        switch (*n)
        {
            case 100:
            case 101:
                for (auto* group : groups)
                    if (group != nullptr)
                        (*n == 100 ? group->settings.releaseTrigger : group->settings.disabled) = on ? 1 : 0;
                return true;

            case 102:
                for (auto* group : groups)
                {
                    if (group == nullptr)
                        continue;
                    // Activation is skipped for a group that is already active, while deactivation
                    // is requested whatever the group's state.
                    if (on && ! engine.isGroupActive (group))
                        engine.activateGroup (group);
                    else if (! on)
                        engine.deactivateGroup (group);
                }
                return true;

            default:
                break;
        }

        const auto field = effectSwitch (*n);
        if (field == nullptr)
            return false;

        // A button that cannot be toggled still counts as handled but changes nothing.
        if (toggleable)
        {
            engine.settings.*field = on ? 1 : 0;
            // Changing the setting alone is not enough; the engine's parameters are recomputed
            // from it.
            engine.updateParameters();
        }
        return true;
    }

    std::optional<bool> stateFromEngine (const ZInstrument& engine, const ZGroup* group, const juce::var& id)
    {
        const auto n = ControlId::number (id);
        if (! n.has_value())
            return std::nullopt;

        if (*n >= 100 && *n <= 102)
        {
            // Group flags need one group to read from; without one, the button keeps its state.
            if (group == nullptr)
                return std::nullopt;
            if (*n == 100)
                return group->settings.releaseTrigger != 0;
            if (*n == 101)
                return group->settings.disabled != 0;
            return engine.isGroupActive (group);
        }

        if (const auto field = effectSwitch (*n))
            return engine.settings.*field != 0;

        return std::nullopt;
    }
}
