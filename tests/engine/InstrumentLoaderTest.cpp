/*
 * Exercises ZInstrument::loadFromFile end to end on instruments written into a temporary folder.
 * It covers group, zone and settings blocks, WAV paths relative to the instrument, embedded
 * records shared by path, the delegate's requests for missing samples, and its progress calls with
 * aborts. It also covers group activation and settings far outside any sensible range. Damaged,
 * truncated and mis-counted files must fail with no groups left behind. The helpers at the top
 * keep each instrument small, so the loops over thousands of cut files stay quick, and they read a
 * zone's preloaded frames back as floats for exact comparison.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#if ! defined(_WIN32)
 #include <sys/stat.h>
#endif

#include "engine/ZGroup.h"
#include "engine/ZInstrument.h"
#include "engine/ZZone.h"
#include "tests/support/ByteWriter.h"
#include "tests/support/HostileSettings.h"
#include "tests/support/RecordingDelegate.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavWriter.h"
#include "tests/support/ZqxWriter.h"

namespace
{
// A small engine configuration, so that loads stay cheap: four memory voices.
ZqxWriter smallInstrument (bool streaming = false, bool int16 = true)
{
    // A load copies these saved fields into the active settings (polyphony 4 is checked after
    // loading); streaming selects disk streaming and int16 selects 16-bit sample storage.
    return ZqxWriter().instrumentSettings ([=] (ZInstrumentSettings& s) {
        s.savedPolyphony = 4;
        s.savedStreamBufferFrames = 64;
        s.savedDiskStreaming = streaming ? 1 : 0;
        s.savedUse16BitSamples = int16 ? 1 : 0;
    });
}

// Reads frames 0 to frames - 1 through readPreloadFrame and keeps only the left value.
std::vector<float> leftChannel (const ZZone& zone, std::uint64_t frames)
{
    std::vector<float> out;
    for (std::uint64_t i = 0; i < frames; ++i)
    {
        float l, r;
        zone.readPreloadFrame (i, l, r);
        out.push_back (l);
    }
    return out;
}

// Divides 16-bit values by 32768, the scale the expectations use for loaded 16-bit data: 8192
// gives 0.25.
std::vector<float> scaled (const std::vector<std::int16_t>& samples)
{
    std::vector<float> out;
    for (auto s : samples)
        out.push_back (static_cast<float> (s) / 32768.0f);
    return out;
}

// Turns each level into the int16 stored in a record; the tests expect the same doubles back
// exactly, such as 0.125 and 0.5.
std::vector<std::int16_t> values (std::initializer_list<double> exact)
{
    std::vector<std::int16_t> out;
    for (auto v : exact)
        out.push_back (exactInt16 (v));
    return out;
}

// Whole-sample zones on one key (a few key-map cells: loads stay fast enough to repeat thousands of times).
ZqxWriter::ZoneEdit oneKeyZone (std::uint64_t frames)
{
    // Applies the whole-sample edit first, then narrows the key range to key 60 alone.
    return [frames] (ZZoneSettings& z) {
        wholeSample (frames) (z);
        z.keyLow = 60;
        z.keyHigh = 60;
    };
}

// An embedded instrument of two groups with shared, empty-path and float records: about 3 KB.
ZqxWriter embeddedFixture()
{
    // The second "a.wav" record of -1 values is never written, because the writer stores one
    // record per path; a loader that read one there would give that zone -1 instead of the first
    // zone's 0.125 to 0.5. Group B sets no active flag, so only A is active after loading.
    return smallInstrument().embedded (true).name ("Emb").vendor ("V").layoutXml ("<PLAYER/>").reservedText ("r")
        .extraStrings ({ "one", "two" })
        .group ("A").groupSettings ([] (ZGroupSettings& g) { g.active = 1; })
        .zone ("a.wav", oneKeyZone (4)).embeddedSample (EmbeddedRecord::int16 (1, values ({ 0.125, 0.25, 0.375, 0.5 })))
        .zone ("a.wav", oneKeyZone (4)).embeddedSample (EmbeddedRecord::int16 (1, values ({ -1, -1, -1, -1 })))
        .zone ("", oneKeyZone (2)).embeddedSample (EmbeddedRecord::int16 (2, values ({ 0.25, -0.25, 0.5, -0.5 })))
        .group ("B")
        .zone ("f.wav", oneKeyZone (3)).embeddedSample (EmbeddedRecord::float32 (1, { 0.125f, -0.375f, 0.75f }));
}
} // namespace

TEST (InstrumentLoader, LoadsGroupsZonesAndBlocksFromWavFiles)
{
    TempDir dir;
    // 100 mono frames whose value equals the frame index, so frame 57 reads 57 / 32768.
    WavWriter().samples (rampSamples (100, 1)).write (dir.file ("inst/smp/a.wav"));
    // 24-bit stereo at 0x200000, which the shared zone reads as 0.25 of the 24-bit full scale
    // 0x800000.
    WavWriter().format (2, 24).samples (constantSamples (50, 2, 0x200000)).write (dir.file ("shared/b.wav"));
    const auto instrumentPath = dir.file ("inst/x.zqx");

    ZGroupSettings groupA;
    groupA.triggerMode = 2;
    groupA.triggerNote = 36;
    groupA.velocityHigh = 100;
    groupA.velocityLow = 20;
    groupA.gainDb = -3.0f;
    groupA.active = 1;
    // A non-zero reserved word: the byte-for-byte comparison of group A's block shows that
    // reserved fields survive the load.
    groupA.reserved96[5] = 0xdeadbeefu;

    const std::vector<std::uint8_t> image { 1, 2, 3, 4, 5 };
    smallInstrument().name ("Piano").vendor ("Acme").reservedText ("kept").layoutXml ("<PLAYER w=\"1\"/>").image (image)
        .instrumentSettings ([] (ZInstrumentSettings& s) { s.accentColour = 0x12345678u; s.gainDb = -6.0f; s.reserved192[0] = 77u; })
        .group ("A").groupSettings ([&] (ZGroupSettings& g) { copySettingsBlock (g, groupA); })
        .zone ("smp\\a.wav", wholeSample (100)).zoneSettings ([] (ZZoneSettings& z) { z.keyLow = 10; z.keyHigh = 20; z.loopStart = std::uint64_t { 30 }; z.loopEnd = std::uint64_t { 60 }; z.playMode = 2; })
        .zone ("smp/a.wav", wholeSample (100))
        .group ("B")
        .zone ("..\\shared\\b.wav", wholeSample (50)).zoneSettings ([] (ZZoneSettings& z) { z.endFrame = std::uint64_t { 5000 }; })
        .write (instrumentPath);

    ZInstrument engine;
    RecordingDelegate delegate;
    engine.setDelegate (&delegate);
    ASSERT_TRUE (engine.loadFromFile (instrumentPath));

    EXPECT_EQ (engine.name, "Piano");
    EXPECT_EQ (engine.vendor, "Acme");
    EXPECT_EQ (engine.reservedText, "kept");
    EXPECT_EQ (engine.layoutXml, "<PLAYER w=\"1\"/>");
    ASSERT_EQ (engine.imageSize, 5);
    EXPECT_EQ (std::vector<std::uint8_t> (engine.imageData.get(), engine.imageData.get() + 5), image);
    EXPECT_EQ (engine.settings.accentColour, 0x12345678u);
    EXPECT_EQ (engine.settings.reserved192[0], 77u);
    EXPECT_EQ (engine.settings.polyphony, 4) << "active copies take the saved ones";
    EXPECT_EQ (engine.settings.diskStreaming, 0);

    ASSERT_EQ (engine.getNumGroups(), 2);
    ZGroup* a = engine.getGroup (0);
    ZGroup* b = engine.getGroup (1);
    EXPECT_EQ (a->name, "A");
    EXPECT_EQ (blockBytes (a->settings), blockBytes (groupA));
    EXPECT_TRUE (engine.isGroupActive (a));
    EXPECT_FALSE (engine.isGroupActive (b));
    EXPECT_EQ (engine.getCurrentGroupIndex(), 0);
    EXPECT_GE (delegate.parametersChangedCount(), 1);

    ASSERT_EQ (a->getNumZones(), 2);
    ASSERT_EQ (b->getNumZones(), 1);
    const ZZone* first = a->getZone (0);
    EXPECT_EQ (first->settings.keyLow, 10);
    EXPECT_EQ (first->settings.keyHigh, 20);
    EXPECT_EQ (first->settings.loopStart, 30u);
    EXPECT_EQ (first->settings.loopEnd, 60u);
    EXPECT_EQ (first->getGroup(), a);
    EXPECT_EQ (leftChannel (*first, 100)[57], 57.0f / 32768.0f);
    EXPECT_EQ (leftChannel (*a->getZone (1), 100)[99], 99.0f / 32768.0f) << "forward slashes too";

    const ZZone* shared = b->getZone (0);
    EXPECT_EQ (shared->settings.endFrame, 49u) << "validated";
    EXPECT_EQ (leftChannel (*shared, 1)[0], 0.25f) << "..\\ climbs from the instrument's folder";
    // Every sample was found, so the delegate was never asked for one.
    EXPECT_TRUE (delegate.sampleRequests().empty());
}

TEST (InstrumentLoader, EmbeddedRecordsAreStoredOnceAndSharedByPath)
{
    TempDir dir;
    const auto path = dir.file ("emb.zqx");
    // The same file is loaded with 16-bit and with float sample storage; the embedded records
    // themselves stay as written.
    for (const bool int16 : { true, false })
    {
        SCOPED_TRACE (int16 ? "int16 storage" : "float storage");
        auto writer = embeddedFixture();
        writer.instrumentSettings ([=] (ZInstrumentSettings& s) { s.savedUse16BitSamples = int16 ? 1 : 0; });
        writer.write (path);

        ZInstrument engine;
        ASSERT_TRUE (engine.loadFromFile (path));
        ASSERT_EQ (engine.getNumGroups(), 2);
        ZGroup* a = engine.getGroup (0);
        ASSERT_EQ (a->getNumZones(), 3);
        const std::vector<float> expectedA { 0.125f, 0.25f, 0.375f, 0.5f };
        EXPECT_EQ (leftChannel (*a->getZone (0), 4), expectedA);
        EXPECT_EQ (leftChannel (*a->getZone (1), 4), expectedA) << "the second zone reads the first zone's record";

        float l, r;
        // The zone with an empty path still gets its own stereo record, whose frame 1 is 0.5 and
        // -0.5.
        a->getZone (2)->readPreloadFrame (1, l, r);
        EXPECT_EQ (l, 0.5f);
        EXPECT_EQ (r, -0.5f);

        ZGroup* b = engine.getGroup (1);
        ASSERT_EQ (b->getNumZones(), 1);
        const std::vector<float> expectedF { 0.125f, -0.375f, 0.75f };
        // 0.125, -0.375 and 0.75 are multiples of 1/32768, so they survive 16-bit storage exactly,
        // and one expectation serves both passes.
        EXPECT_EQ (leftChannel (*b->getZone (0), 3), expectedF) << "float records in either storage";
        EXPECT_TRUE (engine.isGroupActive (a));
        EXPECT_FALSE (engine.isGroupActive (b));
    }

    // The file holds one record for the shared path: a writer that repeats it makes a file the loader misreads.
    EXPECT_LT (embeddedFixture().bytes().size(), embeddedFixture().recordAlways (true).bytes().size());
}

TEST (InstrumentLoader, StreamingZonesAfterACrossfadingZoneStillParse)
{
    TempDir dir;
    std::vector<std::int16_t> ramp;
    for (int i = 0; i < 6000; ++i)
        ramp.push_back (static_cast<std::int16_t> (i));
    const auto path = dir.file ("xf.zqx");
    // A streaming instrument whose first zone loops from 5000 to 5999 with crossfade on. The
    // second zone's path and record must still be found where the file puts them, so reading the
    // looping zone has to consume exactly its own bytes.
    smallInstrument (true).embedded (true)
        .group ("G")
        .zone ("loop.wav", wholeSample (6000)).zoneSettings ([] (ZZoneSettings& z) {
            z.playMode = 2; z.loopStart = std::uint64_t { 5000 }; z.loopEnd = std::uint64_t { 5999 }; z.loopCrossfade = 1; })
        .embeddedSample (EmbeddedRecord::int16 (1, ramp))
        .zone ("next.wav", wholeSample (3)).embeddedSample (EmbeddedRecord::int16 (1, { 7, 8, 9 }))
        .write (path);

    ZInstrument engine;
    ASSERT_TRUE (engine.loadFromFile (path));
    ASSERT_EQ (engine.getGroup (0)->getNumZones(), 2);
    const ZZone* next = engine.getGroup (0)->getZone (1);
    EXPECT_TRUE (next->isStreaming());
    EXPECT_EQ (leftChannel (*next, 3), scaled ({ 7, 8, 9 }));
}

TEST (InstrumentLoader, AsksForMissingSamplesAtMostThreeFailedTimes)
{
    TempDir dir;
    WavWriter().samples (constantSamples (10, 1, 4096)).write (dir.file ("found/here.wav"));
    const auto found = dir.file ("found/here.wav");

    struct Case
    {
        const char* name;
        int missingZones;
        std::vector<std::pair<int, std::string>> answers; // zone index -> answer (a found file)
        int expectedRequests;
        int expectedZones;
    };
    // A failed answer or no answer counts towards three, but a file that opens does not. In the
    // second case zone 0 fails (1), zone 1 is answered, and zones 2 and 3 fail (2, 3), so after 4
    // requests zone 4 is not asked and only zone 1 stays.
    const Case cases[] = {
        { "four missing, no answers", 4, {}, 3, 0 },
        { "a good answer does not count", 5, { { 1, found } }, 4, 1 },
        { "an answer that does not open counts", 4, { { 0, dir.file ("found/nothing.wav") } }, 3, 0 },
        { "every answer good", 4, { { 0, found }, { 1, found }, { 2, found }, { 3, found } }, 4, 4 },
    };

    // Each case runs both with WAV paths and with embedded records that do not open.
    for (const bool embedded : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.name << (embedded ? " (embedded)" : ""));
            auto writer = smallInstrument().embedded (embedded).group ("G");
            for (int z = 0; z < c.missingZones; ++z)
            {
                writer.zone ("missing" + std::to_string (z) + ".wav", wholeSample (10));
                if (embedded)
                {
                    // Two frames of 3-byte samples: rejected by the reader, so the zone does not open.
                    EmbeddedRecord bad = EmbeddedRecord::int16 (1, { 1, 2, 3 });
                    bad.bytesPerSample = 3;
                    bad.framesField = 2;
                    writer.embeddedSample (bad);
                }
            }
            // A readable zone after the missing ones, at 8192 (0.25), shows the parse stays
            // aligned past the zones that were dropped.
            writer.zone ("last.wav", wholeSample (10));
            if (embedded)
                writer.embeddedSample (EmbeddedRecord::int16 (1, std::vector<std::int16_t> (10, 8192)));
            else
                WavWriter().samples (constantSamples (10, 1, 8192)).write (dir.file ("last.wav"));
            const auto path = dir.file ("inst.zqx");
            writer.write (path);

            ZInstrument engine;
            RecordingDelegate delegate;
            for (const auto& [zone, answer] : c.answers)
                delegate.answerSampleRequest (ZInstrument::resolveSamplePath ("missing" + std::to_string (zone) + ".wav", path), answer);
            engine.setDelegate (&delegate);
            ASSERT_TRUE (engine.loadFromFile (path));

            EXPECT_EQ (static_cast<int> (delegate.sampleRequests().size()), c.expectedRequests);
            ZGroup* g = engine.getGroup (0);
            // Unanswered and failed zones are dropped; the extra zone is last.wav.
            ASSERT_EQ (g->getNumZones(), c.expectedZones + 1);
            // Kept zones read the found file, whose 4096 scales to 0.125.
            for (int z = 0; z < c.expectedZones; ++z)
                EXPECT_EQ (leftChannel (*g->getZone (z), 1)[0], 0.125f) << "the answered file";
            EXPECT_EQ (leftChannel (*g->getZone (c.expectedZones), 1)[0], 0.25f) << "the zone after them still parses";
        }
}

// Samples that are damaged but readable load and play what they hold, without asking the host for them; a FIFO
// named as a sample is a missing sample, asked for at once.
TEST (InstrumentLoader, DamagedButReadableSamplesLoadAndAFifoIsMissing)
{
    TempDir dir;
    // The header claims 0xffffffff data bytes, but the file stops after 30 mono 16-bit frames (44
    // + 60 bytes); the load keeps the 30 that are there.
    WavWriter().samples (rampSamples (100, 1)).dataSize (0xffffffffu).truncateTo (44 + 2 * 30).write (dir.file ("cut.wav"));
    WavWriter().samples (rampSamples (100, 1)).loop (0, 0).write (dir.file ("emptyloop.wav"));
    // This WAV loop runs past the 100 frames; the zone's own loop from 20 to 25 must still load.
    WavWriter().samples (rampSamples (100, 1)).loop (40, 400).write (dir.file ("longloop.wav"));
#if ! defined(_WIN32)
    ASSERT_EQ (::mkfifo (dir.file ("fifo.wav").c_str(), 0600), 0);   // Windows has no FIFO: the sample is absent
#endif
    const auto zoneLoop = [] (ZZoneSettings& z) { z.playMode = 2; z.loopStart = std::uint64_t { 20 }; z.loopEnd = std::uint64_t { 25 }; };

    for (const bool streaming : { false, true })
    {
        SCOPED_TRACE (streaming ? "streaming" : "in memory");
        const auto path = dir.file ("inst.zqx");
        smallInstrument (streaming).group ("G")
            .zone ("cut.wav", oneKeyZone (100))
            .zone ("emptyloop.wav", oneKeyZone (100))
            .zone ("longloop.wav", oneKeyZone (100)).zoneSettings (zoneLoop)
            .zone ("fifo.wav", oneKeyZone (100))
            .write (path);

        ZInstrument engine;
        RecordingDelegate delegate;
        engine.setDelegate (&delegate);
        ASSERT_TRUE (engine.loadFromFile (path));
        // Only the FIFO is requested: the damaged files are read as they stand.
        EXPECT_EQ (delegate.sampleRequests(), std::vector<std::string> { ZInstrument::resolveSamplePath ("fifo.wav", path) });

        ZGroup* g = engine.getGroup (0);
        // Three zones remain, because the FIFO zone is dropped.
        ASSERT_EQ (g->getNumZones(), 3);
        const ZZone* cut = g->getZone (0);
        EXPECT_EQ (cut->getSoundFile()->frameCount(), 30u);
        // endFrame is cut back to the last real frame, 29.
        EXPECT_EQ (cut->settings.endFrame, 29u);
        EXPECT_EQ (leftChannel (*cut, 30)[29], 29.0f / 32768.0f);
        EXPECT_EQ (g->getZone (1)->settings.playMode, 0) << "the zone block sets no loop";
        EXPECT_EQ (leftChannel (*g->getZone (1), 30)[29], 29.0f / 32768.0f);
        EXPECT_EQ (g->getZone (2)->settings.playMode, 2);
        EXPECT_EQ (g->getZone (2)->settings.loopStart, 20u);
        EXPECT_EQ (g->getZone (2)->settings.loopEnd, 25u);
    }
}

TEST (InstrumentLoader, ReportsProgressPerZoneAndStopsWhenTold)
{
    TempDir dir;
    // Two groups of four zones with one sample each, so a load makes eight progress calls.
    const auto build = [&] (bool embedded) {
        auto writer = smallInstrument().embedded (embedded);
        for (int g = 0; g < 2; ++g)
        {
            writer.group ("G" + std::to_string (g));
            for (int z = 0; z < 4; ++z)
            {
                const auto sample = "s" + std::to_string (g * 4 + z) + ".wav";
                writer.zone (sample, wholeSample (4));
                if (embedded)
                    writer.embeddedSample (EmbeddedRecord::int16 (1, { 1, 2, 3, 4 }));
                else
                    WavWriter().samples (rampSamples (4, 1)).write (dir.file (sample));
            }
        }
        const auto path = dir.file (embedded ? "e.zqx" : "w.zqx");
        writer.write (path);
        return path;
    };

    for (const bool embedded : { false, true })
    {
        SCOPED_TRACE (embedded ? "embedded" : "wav");
        const auto path = build (embedded);
        ZInstrument engine;
        RecordingDelegate delegate;
        engine.setDelegate (&delegate);
        ASSERT_TRUE (engine.loadFromFile (path));
        const auto calls = delegate.progressCalls();
        ASSERT_EQ (calls.size(), 8u);
        for (std::size_t i = 0; i < 8; ++i)
        {
            // Call i reports i / 8, so the first call reports 0 and none reaches 1.
            EXPECT_FLOAT_EQ (calls[i].progress, static_cast<float> (i) / 8.0f) << i;
            EXPECT_EQ (calls[i].groupName, "G" + std::to_string (i / 4));
            EXPECT_EQ (calls[i].samplePath, "s" + std::to_string (i) + ".wav");
        }

        for (int stopAt = 1; stopAt <= 8; ++stopAt)
        {
            ZInstrument stopped;
            RecordingDelegate stopper;
            // The delegate asks to stop at its stopAt-th progress call; the load then fails,
            // keeping stopAt - 1 zones from WAV files.
            stopper.abortLoadAtCall (stopAt);
            stopped.setDelegate (&stopper);
            EXPECT_FALSE (stopped.loadFromFile (path)) << stopAt;
            int zones = 0;
            for (int g = 0; g < stopped.getNumGroups(); ++g)
                zones += stopped.getGroup (g)->getNumZones();
            // Zones of a stopped embedded load would read a closed file: the instrument is cleared.
            EXPECT_EQ (zones, embedded ? 0 : stopAt - 1) << stopAt;
            std::vector<float> left (64), right (64);
            float* channels[] = { left.data(), right.data() };
            // Rendering after a stopped load must run on whatever was left; its output is not
            // checked.
            stopped.renderBlock (channels, 2, 64);
        }
    }
}

TEST (InstrumentLoader, ActivationVersionsAndEmptyInstruments)
{
    TempDir dir;
    const auto path = dir.file ("a.zqx");
    WavWriter().samples (rampSamples (4, 1)).write (dir.file ("s.wav"));

    struct Case
    {
        const char* name;
        ZqxWriter writer;
        bool loads;
        int groups;
        std::vector<bool> active;
        int current;
    };
    // Group A holds one zone and B none; each sets its active field to the value given.
    const auto twoGroups = [] (int firstActive, int secondActive) {
        return smallInstrument()
            .group ("A").groupSettings ([=] (ZGroupSettings& g) { g.active = firstActive; }).zone ("s.wav", wholeSample (4))
            .group ("B").groupSettings ([=] (ZGroupSettings& g) { g.active = secondActive; });
    };
    // Only an active field of 1 counts, and when no group is active the first one becomes active.
    // The current group index is 0 whenever there are groups and -1 when there are none. Version
    // 200 loads and 199 is refused.
    const Case cases[] = {
        { "second active", twoGroups (0, 1), true, 2, { false, true }, 0 },
        { "both active", twoGroups (1, 1), true, 2, { true, true }, 0 },
        { "none active: the first", twoGroups (0, 0), true, 2, { true, false }, 0 },
        { "active 2 is not active", twoGroups (0, 2), true, 2, { true, false }, 0 },
        { "no groups", smallInstrument(), true, 0, {}, -1 },
        { "version 200", twoGroups (0, 1).version (200), true, 2, { false, true }, 0 },
        { "version 199", twoGroups (0, 1).version (199), false, 0, {}, -1 },
        { "wrong magic", twoGroups (0, 1).magic ("ZQX?"), false, 0, {}, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.writer.write (path);
        ZInstrument engine;
        // A name set before loading shows whether a refused load leaves the engine's text alone; a
        // successful load replaces it with "Test".
        engine.name = "Before";
        RecordingDelegate delegate;
        engine.setDelegate (&delegate);
        EXPECT_EQ (engine.loadFromFile (path), c.loads);
        ASSERT_EQ (engine.getNumGroups(), c.groups);
        for (int g = 0; g < c.groups; ++g)
            EXPECT_EQ (engine.isGroupActive (engine.getGroup (g)), c.active[static_cast<std::size_t> (g)]) << g;
        EXPECT_EQ (engine.getCurrentGroupIndex(), c.current);
        EXPECT_EQ (engine.name, c.loads ? "Test" : "Before");
    }

    // Refused files leave no groups, but a file that cannot be opened leaves the engine with its
    // one group.
    ZInstrument engine;
    EXPECT_FALSE (engine.loadFromFile (dir.file ("missing.zqx")));
    EXPECT_EQ (engine.getNumGroups(), 1) << "a file that does not open changes nothing";
}

// Settings no player would write load as they stand, yet every note renders finite output, within [-1, 1] when
// the output is clipped, in memory and streaming.
TEST (InstrumentLoader, HostileSettingsLoadAndPlayFinite)
{
    TempDir dir;
    const auto path = dir.file ("hostile.zqx");
    std::vector<float> left (256), right (256);
    float* channels[] = { left.data(), right.data() };

    for (const auto& hostile : hostileSettings())
        for (const bool streaming : { false, true })
            for (const int clip : { 1, 0 })
            {
                SCOPED_TRACE (testing::Message() << hostile.name << (streaming ? ", streaming" : ", in memory") << ", clip " << clip);
                // 3000 stereo frames at 24576 (0.75), looping from 1000 to 2000; the hostile edits
                // run after these settings, so they may replace any of them.
                smallInstrument (streaming).embedded (true)
                    .instrumentSettings ([&] (ZInstrumentSettings& s) {
                        if (hostile.instrument)
                            hostile.instrument (s);
                        // Set after the hostile edit, so each case runs both with and without
                        // clipping.
                        s.clipOutput = clip;
                    })
                    .group ("G").groupSettings ([&] (ZGroupSettings& g) {
                        // Set before the hostile edit, so the hostile edit decides the final
                        // value.
                        g.active = 1;
                        if (hostile.group)
                            hostile.group (g);
                    })
                    .zone ("a.wav", [&] (ZZoneSettings& z) {
                        wholeSample (3000) (z);
                        z.playMode = 2;
                        z.loopStart = std::uint64_t { 1000 };
                        z.loopEnd = std::uint64_t { 2000 };
                        if (hostile.zone)
                            hostile.zone (z);
                    })
                    .embeddedSample (EmbeddedRecord::int16 (2, std::vector<std::int16_t> (6000, 24576)))
                    .write (path);

                ZInstrument engine;
                ASSERT_TRUE (engine.loadFromFile (path));
                // One unchecked block is rendered before any note. Then come note-ons at step 0
                // for keys 0, 60 and 127, note-offs at step 4, and a further block after the
                // release, every one of them checked.
                engine.renderBlock (channels, 2, 256);
                for (int step = 0; step < 6; ++step)
                {
                    if (step == 0)
                        for (int note : { 0, 60, 127 })
                            engine.pushMidi (0x90, 0, note, 100, 0);
                    if (step == 4)
                        for (int note : { 0, 60, 127 })
                            engine.pushMidi (0x80, 0, note, 0, 0);
                    engine.renderBlock (channels, 2, 256);
                    for (const auto* channel : { &left, &right })
                        for (const float x : *channel)
                            ASSERT_TRUE (std::isfinite (x) && (clip == 0 || std::fabs (x) <= 1.0f)) << x << " in step " << step;
                }
            }
}

// Damaged files: the load fails cleanly (no groups left, nothing read out of bounds, no unbounded allocation).
TEST (InstrumentLoader, RefusesDamagedFiles)
{
    using Text = ZqxWriter::Text;
    // One group with one zone and its two-frame record, the base for the malformed text and count
    // cases.
    const auto withZone = [] {
        return smallInstrument().embedded (true).group ("G").zone ("a.wav", wholeSample (2))
            .embeddedSample (EmbeddedRecord::int16 (1, { 1, 2 }));
    };
    struct Case { const char* name; ZqxWriter writer; };
    // Each case breaks one field: a text with no zero byte or too long for its limit, or a size or
    // count that is negative, huge, or one more than the file holds.
    std::vector<Case> cases {
        { "name without zero byte", ZqxWriter().name (std::string (1100, 'n')).unterminated (Text::name) },
        { "vendor of 1,024 bytes", ZqxWriter().vendor (std::string (1024, 'v')) },
        { "reserved text without zero byte", ZqxWriter().reservedText (std::string (2000, 'r')).unterminated (Text::reservedText) },
        { "layout without zero byte", ZqxWriter().layoutXml ("<PLAYER/>").unterminated (Text::layoutXml) },
        { "group name without zero byte", withZone().unterminated (Text::groupName) },
        { "sample path without zero byte", withZone().unterminated (Text::samplePath) },
        { "image size -1", ZqxWriter().imageSizeField (-1) },
        { "image size beyond the file", ZqxWriter().image ({ 1, 2, 3 }).imageSizeField (100000) },
        { "string count -1", ZqxWriter().stringCountField (-1) },
        { "string count 0x7FFFFFFF", ZqxWriter().stringCountField (0x7fffffff) },
        { "group count -1", ZqxWriter().groupCountField (-1) },
        { "group count 0x7FFFFFFF", withZone().groupCountField (0x7fffffff) },
        { "group count one too many", withZone().groupCountField (2) },
        { "zone count -1", withZone().zoneCountField (-1) },
        { "zone count 0x7FFFFFFF", withZone().zoneCountField (0x7fffffff) },
        { "zone count one too many", withZone().zoneCountField (2) },
    };

    auto negativeChannels = EmbeddedRecord::int16 (1, { 1, 2 });
    negativeChannels.channels = -1;
    cases.push_back ({ "record with negative channels", smallInstrument().embedded (true).group ("G").zone ("a", wholeSample (2)).embeddedSample (negativeChannels) });
    auto hugeRecord = EmbeddedRecord::int16 (2, { 1, 2 });
    // A frame count of 2^62 with two channels; the load must refuse it rather than allocate for
    // it.
    hugeRecord.framesField = std::uint64_t { 1 } << 62;
    cases.push_back ({ "record of 2^62 frames", smallInstrument().embedded (true).group ("G").zone ("a", wholeSample (2)).embeddedSample (hugeRecord) });

    TempDir dir;
    const auto path = dir.file ("bad.zqx");
    // One engine serves every case, so each refused load must leave zero groups whatever the
    // previous case left.
    ZInstrument engine;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.writer.write (path);
        EXPECT_FALSE (engine.loadFromFile (path));
        EXPECT_EQ (engine.getNumGroups(), 0);
    }
}

// A valid file cut at every byte boundary is refused every time, and the whole file still loads afterwards.
TEST (InstrumentLoader, RefusesTheFileCutAtEveryByte)
{
    TempDir dir;
    const auto bytes = embeddedFixture().bytes();
    ZInstrument engine;
    std::vector<std::size_t> accepted;
    for (std::size_t n = 0; n < bytes.size(); ++n)
    {
        const auto path = dir.file ("cut" + std::to_string (n) + ".zqx");
        writeFileBytes (path, std::vector<std::uint8_t> (bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t> (n)));
        if (engine.loadFromFile (path))
            accepted.push_back (n);
        // Checked after every attempt, so a cut that fails but leaves groups behind stops the test
        // at its length.
        ASSERT_EQ (engine.getNumGroups(), 0) << n;
    }
    EXPECT_EQ (accepted, std::vector<std::size_t> {}) << "cuts that loaded";

    const auto path = dir.file ("whole.zqx");
    writeFileBytes (path, bytes);
    // After all the refusals, the same engine still loads the whole file with both groups.
    EXPECT_TRUE (engine.loadFromFile (path));
    EXPECT_EQ (engine.getNumGroups(), 2);
}
