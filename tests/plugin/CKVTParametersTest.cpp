/*
 * Tests the processor's 93 host parameters: 23 instrument-level ones followed by seven for each of
 * ten groups. Each is checked for its ID, name, label, range, place in the parameter tree, and the
 * one 4-byte field it writes in the engine's instrument or group settings block.
 * expectedParameters holds the expected table in parameter order, blockOf copies a settings block
 * as bytes, and fieldAt decodes one field from it. Other tests cover how normalised values map and
 * clamp, group parameters beyond the loaded groups, creation writing nothing, and changes made
 * while the model is held being applied once it is let go.
 */
#include "tests/plugin/ProcessorFixture.h"

#include <cstring>
#include <limits>
#include <thread>

#include "engine/ZGroup.h"
#include "tests/support/ZqxWriter.h"

namespace
{
    // Where a parameter writes: a 4-byte field of the instrument block, or of a group's block.
    struct Expected
    {
        // groupPath is the tree path built by groupPathOf.
        juce::String id, name, groupPath, label;
        float minimum, maximum, defaultValue;
        // Bool parameters write a 32-bit integer field; all others write a float.
        bool isBool;
        int group;          // -1 for the instrument block
        std::size_t offset; // of the field written
        float engineScale;  // engine value = parameter value * scale
    };

    std::vector<Expected> expectedParameters()
    {
        // Listed in the processor's parameter order, which is not ID order: Glide Time (ID 1) is
        // third, and Chorus Frequency follows Chorus Mod. Glide Time is given to the host in
        // seconds, but its engine field takes milliseconds, hence the scale of 1000.
        std::vector<Expected> e {
            { "2", "Gain", "instrument", "dB", -60.0f, 6.0f, 0.0f, false, -1, 48, 1.0f },
            { "3", "Pan", "instrument", "", -1.0f, 1.0f, 0.0f, false, -1, 52, 1.0f },
            { "1", "Glide Time", "instrument", "s", 0.0f, 1.0f, 0.0f, false, -1, 44, 1000.0f },
            { "10", "Filter Cutoff Frequency", "instrument", "", 0.0f, 1.0f, 1.0f, false, -1, 96, 1.0f },
            { "4", "LFO Rate", "instrument", "hz", 0.001f, 20.0f, 1.0f, false, -1, 68, 1.0f },
            { "5", "LFO Depth", "instrument", "", 0.0f, 1.0f, 1.0f, false, -1, 72, 1.0f },
            { "200", "Distortion Enable", "fxs/dist", "", 0.0f, 1.0f, 0.0f, true, -1, 108, 1.0f },
            { "400", "Distortion Drive", "fxs/dist", "", 0.0f, 1.0f, 0.0f, false, -1, 112, 1.0f },
            { "401", "Distortion Gain", "fxs/dist", "", 0.0f, 1.0f, 0.0f, false, -1, 116, 1.0f },
            { "402", "Distortion Mix", "fxs/dist", "", 0.0f, 1.0f, 0.0f, false, -1, 120, 1.0f },
            { "201", "Delay Enable", "fxs/delay", "", 0.0f, 1.0f, 0.0f, true, -1, 136, 1.0f },
            { "405", "Delay Time", "fxs/delay", "s", 0.0f, 8.0f, 0.0f, false, -1, 140, 1.0f },
            { "406", "Delay Feedback", "fxs/delay", "", 0.0f, 1.0f, 0.0f, false, -1, 148, 1.0f },
            { "407", "Delay Mix", "fxs/delay", "", 0.0f, 1.0f, 0.0f, false, -1, 152, 1.0f },
            { "202", "Chorus Enable", "fxs/chorus", "", 0.0f, 1.0f, 0.0f, true, -1, 156, 1.0f },
            { "409", "Chorus Mod", "fxs/chorus", "", 0.0f, 1.0f, 0.0f, false, -1, 164, 1.0f },
            { "408", "Chorus Frequency", "fxs/chorus", "", 0.0f, 1.0f, 0.0f, false, -1, 160, 1.0f },
            { "410", "Chorus Mix", "fxs/chorus", "", 0.0f, 1.0f, 0.0f, false, -1, 168, 1.0f },
            { "203", "Reverb Enable", "fxs/reverb", "", 0.0f, 1.0f, 0.0f, true, -1, 172, 1.0f },
            { "411", "Reverb Size", "fxs/reverb", "", 0.0f, 1.0f, 0.0f, false, -1, 176, 1.0f },
            { "412", "Reverb Damping", "fxs/reverb", "", 0.0f, 1.0f, 0.0f, false, -1, 180, 1.0f },
            { "413", "Reverb Width", "fxs/reverb", "", 0.0f, 1.0f, 0.0f, false, -1, 184, 1.0f },
            { "414", "Reverb Mix", "fxs/reverb", "", 0.0f, 1.0f, 0.0f, false, -1, 188, 1.0f },
        };

        // One entry for each of the seven per-group parameters; type becomes the second part of
        // the ID, and offset is within the group's own block.
        struct GroupField
        {
            int type;
            const char* word;
            float minimum, maximum, defaultValue;
            const char* label;
            std::size_t offset;
        };
        const GroupField fields[] { { 100, "Gain", -60.0f, 6.0f, 0.0f, "dB", 72 },  { 106, "Pan", -1.0f, 1.0f, 0.0f, "", 84 },
                                    { 107, "Tune", -12.0f, 12.0f, 0.0f, "semitone", 92 }, { 101, "Attack", 0.0f, 2.0f, 1.0f, "", 32 },
                                    { 102, "Decay", 0.0f, 2.0f, 1.0f, "", 36 },  { 103, "Sustain", 0.0f, 2.0f, 1.0f, "", 40 },
                                    { 104, "Release", 0.0f, 2.0f, 1.0f, "", 44 } };

        // Group g yields IDs such as "0 100", names such as "Group 1 Gain" and the tree path
        // "groups/Group 1 " with a trailing blank; group g's parameters therefore start at index
        // 23 + 7g, so group 10's Release is index 92.
        for (int g = 0; g < 10; ++g)
            for (const auto& f : fields)
                e.push_back ({ juce::String (g) + " " + juce::String (f.type), "Group " + juce::String (g + 1) + " " + f.word,
                               "groups/Group " + juce::String (g + 1) + " ", f.label, f.minimum, f.maximum, f.defaultValue, false, g,
                               f.offset, 1.0f });
        return e;
    }

    // Joins the IDs of the groups that contain the parameter with "/", giving for example
    // "fxs/dist".
    juce::String groupPathOf (CKVT& processor, juce::AudioProcessorParameter* parameter)
    {
        juce::StringArray ids;
        for (const auto* group : processor.getParameterTree().getGroupsForParameter (parameter))
            ids.add (group->getID());
        return ids.joinIntoString ("/");
    }

    // Reads the 4 bytes at offset through memcpy, which needs no alignment; offset + 4 must not
    // exceed the block size.
    float fieldAt (const std::vector<std::uint8_t>& block, std::size_t offset, bool isInt)
    {
        if (isInt)
        {
            std::int32_t v;
            std::memcpy (&v, block.data() + offset, 4);
            return static_cast<float> (v);
        }
        float v;
        std::memcpy (&v, block.data() + offset, 4);
        return v;
    }
}

class CKVTParameters : public ProcessorFixture
{
protected:
    // A processor with a ten-group instrument loaded.
    std::unique_ptr<CKVT> makeLoaded (int groups = 10)
    {
        // One output entry per group, all 0, so the instrument gets that many groups.
        std::vector<std::int32_t> outputs (static_cast<std::size_t> (groups), 0);
        addInstrument ("Groups.zqx", "Groups", outputs);
        auto processor = makeProcessor();
        EXPECT_TRUE (waitUntilIdle (*processor));
        EXPECT_TRUE (processor->didLastLoadSucceed());
        return processor;
    }

    static std::vector<std::uint8_t> blockOf (CKVT& processor, int group)
    {
        auto& engine = processor.getEngine();
        // A negative group selects the instrument's own settings block.
        return group < 0 ? blockBytes (engine.settings) : blockBytes (engine.getGroup (group)->settings);
    }
};

TEST_F (CKVTParameters, NinetyThreeParametersWithTheirIdsNamesRangesAndGroups)
{
    auto processor = makeProcessor();
    const auto expected = expectedParameters();
    const auto& parameters = processor->getParameters();
    ASSERT_EQ (parameters.size(), 93);
    ASSERT_EQ (expected.size(), 93u);

    for (int i = 0; i < 93; ++i)
    {
        const auto& e = expected[static_cast<std::size_t> (i)];
        auto* parameter = parameters[i];
        // The cast to the ID-carrying type is needed to read paramID.
        const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        ASSERT_NE (withId, nullptr) << i;
        EXPECT_EQ (withId->paramID, e.id) << i;
        // The limit of 100 characters is longer than any name, so full names are compared.
        EXPECT_EQ (parameter->getName (100), e.name) << i;
        EXPECT_EQ (parameter->getLabel(), e.label) << i;
        EXPECT_EQ (groupPathOf (*processor, parameter), e.groupPath) << i;
        EXPECT_TRUE (parameter->isAutomatable()) << i;

        if (e.isBool)
        {
            EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (parameter), nullptr) << i;
            EXPECT_EQ (parameter->getDefaultValue(), e.defaultValue) << i;
            continue;
        }

        auto* floatParameter = dynamic_cast<juce::AudioParameterFloat*> (parameter);
        ASSERT_NE (floatParameter, nullptr) << i;
        EXPECT_EQ (floatParameter->range.start, e.minimum) << i;
        EXPECT_EQ (floatParameter->range.end, e.maximum) << i;
        // The default is compared in real units: the normalised default is converted back through
        // the range.
        EXPECT_FLOAT_EQ (floatParameter->convertFrom0to1 (parameter->getDefaultValue()), e.defaultValue) << i;
        EXPECT_FLOAT_EQ (floatParameter->get(), e.defaultValue) << i;
    }

    // The sub-groups' names, with the blank that ends their ids.
    const auto* groups = processor->getParameterTree().getSubgroups (false)[2];
    EXPECT_EQ (groups->getName(), "Group Parameters");
    // The two blanks come from the trailing blank in the group's name.
    EXPECT_EQ (groups->getSubgroups (false)[0]->getName(), "Group 1  Parameters");
}

TEST_F (CKVTParameters, EachParameterWritesItsOneFieldWithTheHostsValue)
{
    auto processor = makeLoaded();
    const auto expected = expectedParameters();
    const auto& parameters = processor->getParameters();

    // Fields that the effect chain may rewrite while it applies the settings (the reverb follows its send).
    auto mayMoveWith = [] (const Expected& e, std::size_t offset) {
        // Offsets 172 to 191 cover the reverb fields, Reverb Enable to Reverb Mix.
        return e.group < 0 && offset >= 172 && offset < 192;
    };

    for (int i = 0; i < 93; ++i)
    {
        const auto& e = expected[static_cast<std::size_t> (i)];
        const auto before = blockOf (*processor, e.group);
        std::vector<std::vector<std::uint8_t>> otherGroups;
        for (int g = 0; g < 10; ++g)
            otherGroups.push_back (blockOf (*processor, g));

        // Bools go to 1 so that they differ from their default of 0; floats take an arbitrary
        // interior value.
        const float normalised = e.isBool ? 1.0f : 0.37f;
        parameters[i]->setValue (normalised);

        const auto after = blockOf (*processor, e.group);
        // The host value is read back from the parameter so that any rounding by its range is
        // included.
        const float hostValue = e.isBool ? 1.0f : dynamic_cast<juce::AudioParameterFloat*> (parameters[i])->get();
        EXPECT_FLOAT_EQ (fieldAt (after, e.offset, e.isBool), hostValue * e.engineScale) << e.name;

        // Every other 4-byte word of the block must be unchanged, apart from the reverb fields
        // allowed above.
        for (std::size_t offset = 0; offset < after.size(); offset += 4)
        {
            if (offset != e.offset && ! mayMoveWith (e, offset))
            {
                ASSERT_EQ (std::memcmp (before.data() + offset, after.data() + offset, 4), 0) << e.name << " moved byte " << offset;
            }
        }

        for (int g = 0; g < 10; ++g)
        {
            if (g != e.group)
            {
                EXPECT_EQ (blockOf (*processor, g), otherGroups[static_cast<std::size_t> (g)]) << e.name << " touched group " << g;
            }
        }
    }
}

TEST_F (CKVTParameters, NormalisedValuesMapAsTheHostExpects)
{
    auto processor = makeLoaded();
    auto& engine = processor->getEngine();
    const auto& parameters = processor->getParameters();

    struct Case
    {
        int index;
        float normalised;
        std::function<float()> engineValue;
        float expected;
    };

    // Gain is linear, so 0.5 gives the midpoint -27 of -60 to 6; Glide Time and Filter Cutoff are
    // skewed, so 0.5 gives 0.5^5 = 0.03125 of their range (31.25 ms and 0.03125); index 92 is
    // group 10's Release, where 0.25 of 0 to 2 gives 0.5.
    const Case cases[] {
        { 2, 0.5f, [&] { return engine.settings.glideTime.load(); }, 31.25f },
        { 2, 1.0f, [&] { return engine.settings.glideTime.load(); }, 1000.0f },
        { 3, 0.5f, [&] { return engine.settings.filterCutoff.load(); }, 0.03125f },
        { 0, 0.5f, [&] { return engine.settings.gainDb.load(); }, -27.0f },
        { 4, 0.0f, [&] { return engine.settings.lfoRate.load(); }, 0.001f },
        { 25, 0.5f, [&] { return engine.getGroup (0)->settings.tune.load(); }, 0.0f },
        { 25, 1.0f, [&] { return engine.getGroup (0)->settings.tune.load(); }, 12.0f },
        { 92, 0.25f, [&] { return engine.getGroup (9)->settings.release.load(); }, 0.5f },
        { 10, 1.0f, [&] { return static_cast<float> (engine.settings.delayEnabled.load()); }, 1.0f },
        { 10, 0.0f, [&] { return static_cast<float> (engine.settings.delayEnabled.load()); }, 0.0f },
        // Outside 0 to 1 the host's value is clamped; a value that is not a number never reaches the engine.
        { 0, 7.0f, [&] { return engine.settings.gainDb.load(); }, 6.0f },
        { 0, -3.0f, [&] { return engine.settings.gainDb.load(); }, -60.0f },
        { 0, std::numeric_limits<float>::quiet_NaN(), [&] { return engine.settings.gainDb.load(); }, -60.0f },
        { 23, std::numeric_limits<float>::infinity(), [&] { return engine.getGroup (0)->settings.gainDb.load(); }, 6.0f },
    };

    for (const auto& c : cases)
    {
        parameters[c.index]->setValue (c.normalised);
        // The tolerance absorbs float rounding in the skewed mappings.
        EXPECT_NEAR (c.engineValue(), c.expected, 1.0e-4f) << parameters[c.index]->getName (100) << " at " << c.normalised;
    }
}

TEST_F (CKVTParameters, GroupParametersBeyondTheInstrumentsGroupsChangeNothing)
{
    auto processor = makeLoaded (2);
    auto& engine = processor->getEngine();
    ASSERT_EQ (engine.getNumGroups(), 2);

    const auto instrument = blockOf (*processor, -1);
    const auto first = blockOf (*processor, 0), second = blockOf (*processor, 1);
    // Clears any earlier refresh request so that the check at the end sees only what these changes
    // raise.
    processor->takeEditorRefreshRequest();

    // Index 37 is the first parameter of group 3; with two groups loaded, every parameter from
    // there to 92 has no group to write.
    for (int index = 23 + 7 * 2; index < 93; ++index)
        processor->getParameters()[index]->setValue (0.9f);

    EXPECT_EQ (blockOf (*processor, -1), instrument);
    EXPECT_EQ (blockOf (*processor, 0), first);
    EXPECT_EQ (blockOf (*processor, 1), second);
    // Even changes that reach no group ask the editor to refresh.
    EXPECT_TRUE (processor->takeEditorRefreshRequest());
}

TEST_F (CKVTParameters, CreatingThemWritesNothingIntoTheEngine)
{
    addInstrument ("Alpha.zqx", "Alpha");
    ZInstrument reference;
    // The same file loaded directly gives the value the engine should hold after the processor
    // loads it.
    ASSERT_TRUE (reference.loadFromFile (library.getChildFile ("Alpha.zqx").getFullPathName().toStdString()));

    auto processor = makeProcessor();
    ASSERT_TRUE (waitUntilIdle (*processor));
    EXPECT_EQ (processor->getEngine().settings.lfoRate.load(), reference.settings.lfoRate.load());
    EXPECT_NE (processor->getEngine().settings.lfoRate.load(), 1.0f);
    // The parameter reports its default of 1 while the engine keeps the file's value, so creating
    // the parameters pushed no defaults into the engine.
    EXPECT_EQ (dynamic_cast<juce::AudioParameterFloat*> (processor->getParameters()[4])->get(), 1.0f);
}

TEST_F (CKVTParameters, ChangesWhileTheEngineIsHeldArriveWhenItIsLetGo)
{
    auto processor = makeLoaded (2);
    auto& engine = processor->getEngine();
    auto& parameters = processor->getParameters();
    const float fileGain = engine.settings.gainDb.load();

    // Another thread holds the model: the changes wait, and the last one of each wins.
    juce::WaitableEvent held, release;
    // Holds the model on a second thread until release is signalled, as a running load would.
    std::thread holder ([&] {
        const CKVT::ModelAccess hold (*processor);
        held.signal();
        release.wait();
    });
    // Waits until the hold is actually in place before changing parameters.
    held.wait();

    parameters[0]->setValue (0.5f);
    parameters[0]->setValue (1.0f);   // gain 6 dB
    parameters[23]->setValue (0.0f);  // group 1 gain -60 dB
    parameters[10]->setValue (1.0f);  // delay on
    // While the model is held the engine keeps the values it had.
    EXPECT_EQ (engine.settings.gainDb.load(), fileGain);
    EXPECT_EQ (engine.settings.delayEnabled.load(), 0);

    release.signal();
    holder.join();

    // Released: only the last gain, 6 dB, arrives, along with the other waiting changes.
    EXPECT_EQ (engine.settings.gainDb.load(), 6.0f);
    EXPECT_EQ (engine.getGroup (0)->settings.gainDb.load(), -60.0f);
    EXPECT_EQ (engine.settings.delayEnabled.load(), 1);
}
