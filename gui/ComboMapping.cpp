/*
 * Maps combo ids to engine settings through one table. Each row names either an instrument field
 * or a group field by member pointer. All three functions look up the row for an id and then list
 * its items, write a chosen index, or read the index back. Group rows write to every group passed
 * in. Instrument rows write to the engine and, where flagged, recompute its parameters.
 */
#include "gui/ComboMapping.h"

#include "engine/ZInstrument.h"
#include "gui/ControlId.h"
#include "gui/PlayerComboItems.h"

namespace
{
    using InstrumentInt = SharedField<std::int32_t> ZInstrumentSettings::*;
    using GroupInt = SharedField<std::int32_t> ZGroupSettings::*;

    // In every row exactly one of the two member pointers is set, and that pointer decides which
    // branch the functions take.
    struct Row
    {
        int id;
        InstrumentInt instrumentField;
        GroupInt groupField;
        // This flag is read only for instrument rows, because the group branch returns before it.
        bool updatesParameters;
    };

    const Row rows[] = {
        { 1, &ZInstrumentSettings::interpolation, nullptr, false },
        { 2, &ZInstrumentSettings::velocityCurve, nullptr, false },
        { 3, &ZInstrumentSettings::voiceMode, nullptr, false },
        { 4, &ZInstrumentSettings::lfoWaveform, nullptr, true },
        { 5, &ZInstrumentSettings::lfoTarget, nullptr, false },
        { 6, &ZInstrumentSettings::lfoSource, nullptr, false },
        { 7, &ZInstrumentSettings::filterType, nullptr, true },
        { 100, nullptr, &ZGroupSettings::triggerMode, false },
        { 101, nullptr, &ZGroupSettings::zoneSelection, false },
        { 102, nullptr, &ZGroupSettings::outputBus, false },
        { 200, &ZInstrumentSettings::delaySyncLeft, nullptr, true },
        { 201, &ZInstrumentSettings::delaySyncRight, nullptr, true },
    };

    const Row* findRow (const juce::var& id) { return ControlId::findRow (rows, id); }
}

namespace ComboMapping
{
    juce::StringArray itemsFor (const juce::var& id)
    {
        // The surface fills its combos from the same list.
        if (const auto* row = findRow (id))
            return playerComboItems (row->id);
        return {};
    }

    void applyIndex (ZInstrument& engine, const juce::Array<ZGroup*>& groups, const juce::var& id, int index)
    {
        const auto* row = findRow (id);
        if (row == nullptr)
            return;

        if (row->groupField != nullptr)
        {
            // A combo reports -1 when nothing is chosen; the output bus stays one of the sixteen.
            const int value = row->id == 102 ? juce::jlimit (0, 15, index) : index;
            for (auto* group : groups)
                if (group != nullptr)
                    group->settings.*(row->groupField) = value;
            return;
        }

        // Instrument fields take the index unclamped.
        engine.settings.*(row->instrumentField) = index;
        if (row->updatesParameters)
            engine.updateParameters();
    }

    std::optional<int> indexFromEngine (const ZInstrument& engine, const ZGroup* group, const juce::var& id)
    {
        const auto* row = findRow (id);
        if (row == nullptr)
            return std::nullopt;

        if (row->groupField != nullptr)
        {
            if (group == nullptr)
                return std::nullopt;
            return static_cast<int> (group->settings.*(row->groupField));
        }

        return static_cast<int> (engine.settings.*(row->instrumentField));
    }
}
