/*
 * Checks how the processor saves and restores its state block, which is laid out as follows. It
 * starts with a path and its terminating zero byte. A 600-byte settings section follows, made of a
 * 592-byte instrument block, a group count and a current-group index. Last comes one 580-byte
 * block per group. The fixture loads Beta, edits it and keeps byte images of the edits, so a
 * restore can be compared byte by byte with either the edited or a freshly loaded instrument.
 * Other tests cut or corrupt the block, point it at paths that cannot load, restore during a
 * pending load or starve sample memory, then check what loads, what is saved again and that output
 * stays finite or silent.
 */
#include "tests/plugin/ProcessorFixture.h"

#include <cstring>
#include <limits>
#if ! defined(_WIN32)
 #include <sys/stat.h>
#endif

#include "plugin/PluginStateBlock.h"
#include "tests/support/ZqxWriter.h"

namespace
{
    // The byte image that blockBytes gives of the instrument-wide settings, so two settings states
    // can be compared as whole byte vectors.
    std::vector<std::uint8_t> instrumentImage (const ZInstrument& engine)
    {
        return blockBytes (engine.settings);
    }

    // Walks every group in index order and keeps those the engine reports as active, so the result
    // is ascending, for example { 0, 2 } after group 1 was deactivated out of three.
    std::vector<int> activeGroupIndices (ZInstrument& engine)
    {
        std::vector<int> indices;
        for (int i = 0; i < engine.getNumGroups(); ++i)
            if (engine.isGroupActive (engine.getGroup (i)))
                indices.push_back (i);
        return indices;
    }

    // Rebuilds a state block with another path but the same settings part: split the source, write
    // the new path, then append the untouched settings bytes. The split result is dereferenced
    // unchecked, so the source must be a block that split accepts.
    juce::MemoryBlock withPath (const juce::String& path, const juce::MemoryBlock& source)
    {
        const auto split = PluginStateBlock::split (source.getData(), source.getSize());
        juce::MemoryBlock block;
        PluginStateBlock::appendPath (block, path);
        block.append (split->settingsPart.getData(), split->settingsPart.getSize());
        return block;
    }
}

// Alpha (one group on Main) is the first of the library and loads with every processor; Beta has three groups.
class CKVTState : public ProcessorFixture
{
protected:
    // Alpha is added before Beta, so Beta is instrument index 1, which is why the tests choose
    // Beta with setCurrentProgram (1).
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        alpha = addInstrument ("Alpha.zqx", "Alpha", { 0 });
        beta = addInstrument ("Beta.zqx", "Beta", { 0, 1, 2 });
    }

    // A processor with Beta loaded and edited, and its saved state.
    juce::MemoryBlock editedBetaState()
    {
        auto processor = makeProcessor();
        // Waits for the load before editing, so the edits land on Beta's engine and not on the
        // Alpha loaded at construction.
        processor->loadInstrument (-1, beta, {}, false);
        EXPECT_TRUE (waitUntilIdle (*processor));
        EXPECT_EQ (processor->getCurrentInstrumentPath(), beta);

        auto& engine = processor->getEngine();
        engine.settings.gainDb = -7.0f;
        engine.settings.lfoRate = 5.0f;
        engine.settings.filterCutoff = 0.3f;
        engine.settings.reverbMix = 0.2f;
        engine.settings.reverbSend = 0.9f;   // not restored
        engine.settings.clipOutput = 0;      // not restored
        // Edits a different field in two groups, deactivates group 1 and selects group 2, so a
        // restore can be checked for group settings, the active set { 0, 2 } and the current group
        // 2 separately.
        engine.getGroup (1)->settings.tune = 2.0f;
        engine.getGroup (2)->settings.gainDb = -3.0f;
        engine.deactivateGroup (engine.getGroup (1));
        engine.selectGroup (2);

        // The images are taken after every edit and just before the save, so they hold exactly
        // what the returned block carries; editedGroups is appended to, so it holds three entries
        // only after one call.
        editedInstrument = instrumentImage (engine);
        for (int i = 0; i < 3; ++i)
            editedGroups.push_back (blockBytes (engine.getGroup (i)->settings));
        return stateOf (*processor);
    }

    // What a fresh load of Beta holds.
    std::vector<std::uint8_t> freshBetaInstrument()
    {
        // A separate engine loaded straight from the file gives the baseline for the instrument
        // bytes a restore leaves alone.
        ZInstrument engine;
        EXPECT_TRUE (engine.loadFromFile (beta.toStdString()));
        return instrumentImage (engine);
    }

    juce::String alpha, beta;
    std::vector<std::uint8_t> editedInstrument;
    std::vector<std::vector<std::uint8_t>> editedGroups;
};

TEST_F (CKVTState, FreshProcessorSavesAnEmptyPathThatRestoresNothing)
{
    // With both files gone the processor loads nothing, so its save carries an empty path.
    library.getChildFile ("Alpha.zqx").deleteFile();
    library.getChildFile ("Beta.zqx").deleteFile();
    auto empty = makeProcessor();
    const auto block = stateOf (*empty);
    // One byte for the empty path's zero terminator, the 600-byte settings section, and 580 bytes
    // for each group the empty engine reports.
    ASSERT_EQ (block.getSize(), 1u + 600u + 580u * static_cast<std::size_t> (empty->getEngine().getNumGroups()));
    // A zero first byte means the path is empty.
    EXPECT_EQ (static_cast<const char*> (block.getData())[0], 0);

    // Alpha is back, so a new processor loads it by default. Restoring the empty-path block must
    // keep Alpha and every one of its settings bytes, even though the block carries settings.
    addInstrument ("Alpha.zqx", "Alpha");
    auto processor = makeProcessor();
    ASSERT_TRUE (waitUntilIdle (*processor));
    const auto before = instrumentImage (processor->getEngine());
    restore (*processor, block);
    ASSERT_TRUE (waitUntilIdle (*processor));
    EXPECT_EQ (processor->getCurrentInstrumentPath(), alpha);
    EXPECT_EQ (instrumentImage (processor->getEngine()), before);
}

TEST_F (CKVTState, RoundTripPutsBackSoundSettingsGroupsAndCurrentGroup)
{
    const auto block = editedBetaState();
    const auto fresh = freshBetaInstrument();

    // The new processor starts on Alpha, so this restore has to switch instruments as well as
    // apply settings.
    auto processor = makeProcessor();
    restore (*processor, block);
    ASSERT_TRUE (waitUntilIdle (*processor));
    ASSERT_EQ (processor->getCurrentInstrumentPath(), beta);
    EXPECT_EQ (processor->getCurrentInstrumentIndex(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 1);

    auto& engine = processor->getEngine();
    const auto restored = instrumentImage (engine);
    // Each byte must equal the edited value where isRestoredInstrumentOffset accepts the offset
    // and the fresh file's value elsewhere; this is how the unrestored reverb send and clip output
    // are checked.
    for (std::size_t i = 0; i < restored.size(); ++i)
        ASSERT_EQ (restored[i], PluginStateBlock::isRestoredInstrumentOffset (i) ? editedInstrument[i] : fresh[i]) << "byte " << i;

    // Group blocks are compared whole, so every group field is expected back exactly.
    for (int g = 0; g < 3; ++g)
        EXPECT_EQ (blockBytes (engine.getGroup (g)->settings), editedGroups[static_cast<std::size_t> (g)]) << "group " << g;
    EXPECT_EQ (activeGroupIndices (engine), (std::vector<int> { 0, 2 }));
    EXPECT_EQ (engine.getCurrentGroupIndex(), 2);

    // Once applied, the next save is the live state again.
    const auto saved = stateOf (*processor);
    // The path read back is Beta, taken from the live processor once the restore has been applied.
    EXPECT_EQ (PluginStateBlock::split (saved.getData(), saved.getSize())->path, beta);
}

TEST_F (CKVTState, DamagedBlocksRestoreWhatTheySafelyCan)
{
    const auto block = editedBetaState();
    // n is the path length plus its zero byte; for a 20-byte path n is 21 and the settings section
    // starts at byte 21.
    const std::size_t n = static_cast<std::size_t> (beta.getNumBytesAsUTF8()) + 1;
    const std::size_t full = block.getSize();
    // With Beta's three groups: n + 600 + 1740 bytes.
    ASSERT_EQ (full, n + 600 + 3 * 580);

    struct Case
    {
        const char* name;
        std::size_t size;
        std::function<void (std::uint8_t*)> damage;
        // loads means Beta becomes current, instrumentApplied that the instrument block was taken,
        // groupsApplied that the group blocks were taken.
        bool loads, instrumentApplied, groupsApplied;
        int currentGroup;  // after the groups were applied
    };

    // Both helpers build damage functions that copy four bytes in host byte order with memcpy, so
    // the offset needs no alignment.
    auto setInt = [] (std::size_t offset, std::int32_t value) {
        return [offset, value] (std::uint8_t* bytes) { std::memcpy (bytes + offset, &value, 4); };
    };
    auto setFloat = [] (std::size_t offset, float value) {
        return [offset, value] (std::uint8_t* bytes) { std::memcpy (bytes + offset, &value, 4); };
    };
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto big = std::numeric_limits<float>::max();
    // Start of the third group's block; for n = 21 that is 21 + 600 + 1160 = 1781.
    const std::size_t lastGroup = n + 600 + 2 * 580;

    // The cuts show the thresholds. The path needs its zero byte to load. The instrument block is
    // applied only once the whole 600-byte section, counts included, is there. Groups need every
    // block and a count of exactly 3, or none are applied. A current-group index outside 0 to 2
    // leaves -1 while the groups still apply.
    const Case cases[] {
        { "empty", 0, {}, false, false, false, 0 },
        { "cut inside the path", n - 1, {}, false, false, false, 0 },
        { "path only", n, {}, true, false, false, 0 },
        { "one settings byte", n + 1, {}, true, false, false, 0 },
        { "cut in the instrument block", n + 591, {}, true, false, false, 0 },
        { "instrument block only", n + 592, {}, true, false, false, 0 },
        { "cut in the counts", n + 599, {}, true, false, false, 0 },
        { "no group blocks", n + 600, {}, true, true, false, 0 },
        { "last group cut short", full - 1, {}, true, true, false, 0 },
        { "whole", full, {}, true, true, true, 2 },
        { "negative group count", full, setInt (n + 592, -1), true, true, false, 0 },
        { "huge group count", full, setInt (n + 592, std::numeric_limits<std::int32_t>::max()), true, true, false, 0 },
        { "other group count", full, setInt (n + 592, 2), true, true, false, 0 },
        { "current group past the end", full, setInt (n + 596, 3), true, true, true, -1 },
        { "current group huge", full, setInt (n + 596, std::numeric_limits<std::int32_t>::max()), true, true, true, -1 },
        { "no current group", full, setInt (n + 596, -1), true, true, true, -1 },
        { "gain not a number", full, [&] (std::uint8_t* b) { std::memcpy (b + n + 48, &nan, 4); }, true, true, true, 2 },
        // Values taken as they stand that must still play finite.
        { "velocity floor 1000 dB", full, setInt (n + 80, 1000), true, true, true, 2 },
        { "velocity floor INT32_MIN", full, setInt (n + 80, std::numeric_limits<std::int32_t>::min()), true, true, true, 2 },
        { "velocity offset INT32_MAX", full, setInt (n + 84, std::numeric_limits<std::int32_t>::max()), true, true, true, 2 },
        { "instrument pan FLT_MAX", full, setFloat (n + 52, big), true, true, true, 2 },
        { "expression LFO depth FLT_MAX", full, [&] (std::uint8_t* b) { setInt (n + 60, 2) (b); setFloat (n + 72, big) (b); }, true, true, true, 2 },
        { "pitch LFO depth FLT_MAX", full, [&] (std::uint8_t* b) { setInt (n + 60, 1) (b); setFloat (n + 72, big) (b); }, true, true, true, 2 },
        { "group gain 1e9", full, setFloat (lastGroup + 72, 1.0e9f), true, true, true, 2 },
        { "group gain FLT_MAX", full, setFloat (lastGroup + 72, big), true, true, true, 2 },
        { "group pan FLT_MAX", full, setFloat (lastGroup + 84, big), true, true, true, 2 },
        { "group tune FLT_MAX", full, setFloat (lastGroup + 92, big), true, true, true, 2 },
        { "path without its zero byte", full, [&] (std::uint8_t* b) { b[n - 1] = 'x'; std::memset (b + n, 'y', full - n); }, false, false, false, 0 },
    };

    for (const auto& c : cases)
    {
        // Copies only the first c.size bytes of the saved block, which makes the truncation cases.
        std::vector<std::uint8_t> bytes (static_cast<const std::uint8_t*> (block.getData()),
                                         static_cast<const std::uint8_t*> (block.getData()) + c.size);
        if (c.damage)
            c.damage (bytes.data());

        auto processor = makeProcessor();
        ASSERT_TRUE (waitUntilIdle (*processor)) << c.name;
        // Alpha's gain before the restore, to show that cases which do not load leave Alpha's
        // settings untouched.
        const auto alphaGain = processor->getEngine().settings.gainDb.load();

        // The damaged copy goes straight to setStateInformation with its cut size, including zero
        // for the empty case.
        processor->setStateInformation (bytes.data(), static_cast<int> (bytes.size()));
        ASSERT_TRUE (waitUntilIdle (*processor)) << c.name;

        auto& engine = processor->getEngine();
        EXPECT_EQ (processor->getCurrentInstrumentPath(), c.loads ? beta : alpha) << c.name;
        if (! c.loads)
        {
            EXPECT_EQ (engine.settings.gainDb.load(), alphaGain) << c.name;
            continue;
        }

        // For the NaN case the exact gain is not checked, only that whatever gain results is
        // finite.
        const bool gainIsNaN = std::string (c.name) == "gain not a number";
        // 5.0 is the edited LFO rate, so its presence marks whether the instrument block was
        // applied; group 1's tune of 2.0 does the same for the group blocks.
        EXPECT_EQ (engine.settings.lfoRate.load() == 5.0f, c.instrumentApplied) << c.name;
        if (c.instrumentApplied && ! gainIsNaN)
        {
            EXPECT_EQ (engine.settings.gainDb.load(), -7.0f) << c.name;
        }
        EXPECT_TRUE (std::isfinite (engine.settings.gainDb.load())) << c.name;
        EXPECT_EQ (engine.getGroup (1)->settings.tune.load() == 2.0f, c.groupsApplied) << c.name;
        if (c.groupsApplied)
        {
            EXPECT_EQ (activeGroupIndices (engine), (std::vector<int> { 0, 2 })) << c.name;
            EXPECT_EQ (engine.getCurrentGroupIndex(), c.currentGroup) << c.name;
        }

        // Whatever was restored plays finite.
        juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), 512);
        // Four 512-frame blocks with a note-on at the start of the first, so every restored value
        // is exercised through the start of a note and after it.
        for (int blockIndex = 0; blockIndex < 4; ++blockIndex)
        {
            juce::MidiBuffer midi;
            if (blockIndex == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            process (*processor, buffer, midi);
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << c.name << ", channel " << ch << ", frame " << i;
        }
    }
}

// A session's instrument that cannot load plays nothing in its place, not even what played before, and is saved
// again as it was restored until another instrument is asked for.
TEST_F (CKVTState, RestoreOfAnInstrumentNotOnThisMachineIsSavedAgainUnchanged)
{
    // Each path below names something that cannot load as an instrument: a missing directory, a
    // bare relative name, a Windows-style drive path, a directory and a FIFO.
    const auto block = editedBetaState();
    const auto pipe = root.getChildFile ("pipe.zqx");
#if ! defined(_WIN32)
    // The zero return of mkfifo is asserted so the FIFO case really tests a pipe where the
    // platform has one.
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);   // Windows has no FIFO: the file is absent
#endif

    const juce::String paths[] { root.getChildFile ("elsewhere/Beta.zqx").getFullPathName(), "Beta.zqx",
                                 "C:\\Instruments\\Beta.zqx", library.getFullPathName(), pipe.getFullPathName() };

    for (const auto& path : paths)
    {
        auto processor = makeProcessor();
        ASSERT_TRUE (waitUntilIdle (*processor));
        const auto restored = withPath (path, block);
        restore (*processor, restored);
        ASSERT_TRUE (waitUntilIdle (*processor)) << path;

        // No current path and no groups: nothing from Alpha, which played before, is left
        // sounding.
        EXPECT_TRUE (processor->getCurrentInstrumentPath().isEmpty()) << path;
        EXPECT_EQ (processor->getEngine().getNumGroups(), 0) << path;
        // The failure records the exact path from the block and marks that it came from a restore.
        const auto failure = processor->getLoadFailure();
        ASSERT_TRUE (failure.has_value()) << path;
        EXPECT_EQ (failure->path, path);
        EXPECT_TRUE (failure->restore) << path;
        // Saving twice gives the restored block both times, so a save does not consume what the
        // restore kept.
        EXPECT_EQ (stateOf (*processor), restored) << path;
        EXPECT_EQ (stateOf (*processor), restored) << path;

        // A newer choice by the user replaces it.
        processor->setCurrentProgram (1);
        ASSERT_TRUE (waitUntilIdle (*processor)) << path;
        const auto saved = stateOf (*processor);
        EXPECT_EQ (PluginStateBlock::split (saved.getData(), saved.getSize())->path, beta) << path;
    }
}

TEST_F (CKVTState, SaveBeforeTheRestoredLoadFinishedHandsBackTheRestoredBlock)
{
    const auto block = editedBetaState();
    auto processor = makeProcessor();
    restore (*processor, block);
    // The save happens before waiting for the load, and still returns the restored block byte for
    // byte.
    EXPECT_EQ (stateOf (*processor), block);
    ASSERT_TRUE (waitUntilIdle (*processor));
    EXPECT_EQ (processor->getCurrentInstrumentPath(), beta);
}

TEST_F (CKVTState, RestoringThePendingInstrumentAppliesWithoutReloading)
{
    const auto block = editedBetaState();
    auto processor = makeProcessor();
    // Beta is already loaded when its own state is restored, so the settings can be applied in
    // place.
    processor->setCurrentProgram (1);
    ASSERT_TRUE (waitUntilIdle (*processor));

    // A reload would put the file's reverb send back.
    processor->getEngine().settings.reverbSend = 0.77f;
    restore (*processor, block);
    ASSERT_TRUE (waitUntilIdle (*processor));
    // 0.77 survives because the reverb send is not restored and no reload happened, while the gain
    // and group tune below show the settings were applied.
    EXPECT_EQ (processor->getEngine().settings.reverbSend.load(), 0.77f);
    EXPECT_EQ (processor->getEngine().settings.gainDb.load(), -7.0f);
    EXPECT_EQ (processor->getEngine().getGroup (1)->settings.tune.load(), 2.0f);
}

TEST_F (CKVTState, StateOfAFailedInstrumentNeverLandsInAnother)
{
    const auto block = editedBetaState();
    const auto broken = library.getChildFile ("Broken.zqx");
    // A file whose magic differs from what the loader accepts, so loading it fails.
    ZqxWriter().magic ("ZQY ").write (broken.getFullPathName().toStdString());
    const auto restored = withPath (broken.getFullPathName(), block);

    auto processor = makeProcessor();
    ASSERT_TRUE (waitUntilIdle (*processor));
    processor->setCurrentProgram (1);  // Beta, whose group count matches the saved one
    ASSERT_TRUE (waitUntilIdle (*processor));

    // The second restore finds the broken path pending (and only queues its settings) or failed (and loads it again).
    restore (*processor, restored);
    restore (*processor, restored);
    ASSERT_TRUE (waitUntilIdle (*processor));

    // After the failed load nothing is current and the save is the restored block. Beta, which was
    // current before, did not take the edited LFO rate or gain.
    EXPECT_FALSE (processor->didLastLoadSucceed());
    EXPECT_TRUE (processor->getCurrentInstrumentPath().isEmpty());
    EXPECT_EQ (stateOf (*processor), restored);
    EXPECT_NE (processor->getEngine().settings.lfoRate.load(), 5.0f);
    EXPECT_NE (processor->getEngine().settings.gainDb.load(), -7.0f);
}

// A restored instrument that does not fit the memory for samples: silence, and the save keeps naming it with its
// settings, also once the memory is there and the host saves again; a program change replaces it.
TEST_F (CKVTState, RestoreThatDoesNotFitPlaysNothingAndIsSavedAgainUnchanged)
{
    const auto block = editedBetaState();
    auto processor = makeProcessor();
    ASSERT_TRUE (waitUntilIdle (*processor));
    ASSERT_EQ (processor->getCurrentInstrumentPath(), alpha);

    // A limit of zero megabytes so Beta's samples cannot fit. It is unset once idle, so the later
    // saves happen with memory available again.
    setEnvironmentVariable ("TANSY_SAMPLE_MEMORY_LIMIT_MB", "0");
    restore (*processor, block);
    ASSERT_TRUE (waitUntilIdle (*processor));
    unsetEnvironmentVariable ("TANSY_SAMPLE_MEMORY_LIMIT_MB");

    const auto failure = processor->getLoadFailure();
    ASSERT_TRUE (failure.has_value());
    EXPECT_EQ (failure->path, beta);
    EXPECT_TRUE (failure->restore);
    EXPECT_TRUE (failure->reason.contains ("memory")) << failure->reason;
    EXPECT_FALSE (failure->shown);

    // Every block, including the one with the note-on, must have zero magnitude.
    juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), 512);
    for (int i = 0; i < 4; ++i)
    {
        juce::MidiBuffer midi;
        if (i == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        process (*processor, buffer, midi);
        EXPECT_EQ (buffer.getMagnitude (0, buffer.getNumSamples()), 0.0f) << "block " << i;
    }
    // The save still returns the restored block, even though memory is now available.
    EXPECT_EQ (stateOf (*processor), block);

    // Program 0 is Alpha, which loads, so the failure is cleared and the next save names Alpha.
    processor->setCurrentProgram (0);
    ASSERT_TRUE (waitUntilIdle (*processor));
    EXPECT_FALSE (processor->getLoadFailure().has_value());
    const auto saved = stateOf (*processor);
    EXPECT_EQ (PluginStateBlock::split (saved.getData(), saved.getSize())->path, alpha);
}
