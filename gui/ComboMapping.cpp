#include "gui/ComboMapping.h"

#include "engine/ZInstrument.h"
#include "gui/ControlId.h"

namespace
{
    using InstrumentInt = SharedField<std::int32_t> ZInstrumentSettings::*;
    using GroupInt = SharedField<std::int32_t> ZGroupSettings::*;

    struct Row
    {
        int id;
        InstrumentInt instrumentField;
        GroupInt groupField;
        bool updatesParameters;
        const char* items;  // separated by '|'
    };

    constexpr const char* delaySyncItems = "Use time|1/1|1/2|1/4|1/8|1/16|1/32|1/64|1/2 Triplet (1/3)|1/4 Triplet (1/6)|"
                                           "1/8 Triplet (1/12)|1/16 Triplet (1/24)|1/32 Triplet (1/48)|1/64 Triplet (1/96)";

    const Row rows[] = {
        { 1, &ZInstrumentSettings::interpolation, nullptr, false, "Low|Mid|High" },
        { 2, &ZInstrumentSettings::velocityCurve, nullptr, false, "Normal|Weak|Strong" },
        { 3, &ZInstrumentSettings::voiceMode, nullptr, false, "Poly|Mono|Legato" },
        { 4, &ZInstrumentSettings::lfoWaveform, nullptr, true, "Triangle|Sin|Saw|Square|Exponent" },
        { 5, &ZInstrumentSettings::lfoTarget, nullptr, false, "None|Pitch|Expression|Pan" },
        { 6, &ZInstrumentSettings::lfoSource, nullptr, false, "None|Mod Wheel|After Touch|Velocity" },
        { 7, &ZInstrumentSettings::filterType, nullptr, true, "None|Low Pass|High Pass" },
        { 100, nullptr, &ZGroupSettings::triggerMode, false, "Always|Channel|Note|Controller|Program|Manual" },
        { 101, nullptr, &ZGroupSettings::zoneSelection, false, "Stack|Round Robin|Random Robin|Total Random" },
        { 102, nullptr, &ZGroupSettings::outputBus, false, "1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16" },
        { 200, &ZInstrumentSettings::delaySyncLeft, nullptr, true, delaySyncItems },
        { 201, &ZInstrumentSettings::delaySyncRight, nullptr, true, delaySyncItems },
    };

    const Row* findRow (const juce::var& id)
    {
        const auto n = ControlId::number (id);
        if (! n.has_value())
            return nullptr;
        for (const auto& row : rows)
            if (row.id == *n)
                return &row;
        return nullptr;
    }
}

namespace ComboMapping
{
    juce::StringArray itemsFor (const juce::var& id)
    {
        if (const auto* row = findRow (id))
            return juce::StringArray::fromTokens (row->items, "|", {});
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
