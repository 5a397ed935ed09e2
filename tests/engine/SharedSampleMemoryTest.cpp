#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <utility>
#include <set>
#include <string>
#include <vector>

#include "engine/ZGroup.h"
#include "engine/ZInstrument.h"
#include "engine/ZZone.h"
#include "tests/support/Environment.h"
#include "tests/support/RecordingDelegate.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavWriter.h"
#include "tests/support/ZqxWriter.h"

#if ! defined(_WIN32)
 #include <sys/resource.h>
 #include <sys/wait.h>
 #include <unistd.h>
#endif

namespace
{
constexpr int zoneCount = 6;
constexpr std::uint64_t soundFrames = 3000;

std::vector<std::int16_t> stereoTone()
{
    std::vector<std::int16_t> samples (soundFrames * 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t> (static_cast<int> ((i * 7919) % 50000) - 25000);
    return samples;
}

std::vector<std::int64_t> widened (const std::vector<std::int16_t>& samples)
{
    return { samples.begin(), samples.end() };
}

struct Mode
{
    const char* name;
    bool embedded;
    bool int16;
    bool streaming;
};

// zoneCount zones, one per key from 60 on, that all name "s.wav" (shared) or each its own "sN.wav" with the same
// samples: embedded records, or WAV files beside the instrument.
std::string writeInstrument (const TempDir& dir, const std::string& name, const Mode& mode, bool shared)
{
    const auto tone = stereoTone();
    ZqxWriter writer;
    writer.embedded (mode.embedded).instrumentSettings ([&] (ZInstrumentSettings& s) {
        s.savedPolyphony = 8;
        s.savedStreamBufferFrames = 512;
        s.savedDiskStreaming = mode.streaming ? 1 : 0;
        s.savedUse16BitSamples = mode.int16 ? 1 : 0;
    });
    writer.group ("G").groupSettings ([] (ZGroupSettings& g) { g.active = 1; });
    for (int i = 0; i < zoneCount; ++i)
    {
        const auto sample = shared ? std::string ("s.wav") : "s" + std::to_string (i) + ".wav";
        writer.zone (sample, [i] (ZZoneSettings& z) {
            wholeSample (soundFrames) (z);
            z.keyLow = z.keyHigh = z.rootKey = static_cast<std::int8_t> (60 + i);
        });
        if (mode.embedded)
            writer.embeddedSample (EmbeddedRecord::int16 (2, tone));
        else
            WavWriter().format (2, 16).samples (widened (tone)).write (dir.file (name + "/" + sample));
    }
    const auto path = dir.file (name + "/instrument.zqx");
    writer.write (path);
    return path;
}

// Every zone's note at once, rendered offline (exact also when streaming).
std::vector<float> playChord (ZInstrument& engine)
{
    engine.setNonRealtime (true);
    for (int i = 0; i < zoneCount; ++i)
        engine.pushMidi (0x90, 0, 60 + i, 100, i * 7);

    std::vector<float> out;
    std::vector<float> left (256), right (256);
    for (int block = 0; block < 16; ++block)
    {
        float* channels[] = { left.data(), right.data() };
        engine.renderBlock (channels, 2, 256);
        out.insert (out.end(), left.begin(), left.end());
        out.insert (out.end(), right.begin(), right.end());
    }
    return out;
}

std::set<const void*> distinctData (const ZInstrument& engine)
{
    std::set<const void*> data;
    const auto* group = engine.getGroup (0);
    for (int z = 0; z < group->getNumZones(); ++z)
    {
        const auto* zone = group->getZone (z);
        data.insert (zone->usesInt16Samples() ? static_cast<const void*> (zone->getInt16Frames())
                                              : static_cast<const void*> (zone->getFloatFrames()));
    }
    return data;
}

// Sets an environment variable for the scope of a test.
struct ScopedVariable
{
    ScopedVariable (const char* variableName, const std::string& value) : name (variableName)
    {
        setEnvironmentVariable (name, value);
    }
    ~ScopedVariable() { unsetEnvironmentVariable (name); }
    const char* name;
};

constexpr std::uint64_t megabyte = std::uint64_t { 1 } << 20;
} // namespace

// In memory mode the zones that name one record or one file hold one copy of it, and play exactly what zones with
// copies of their own play. Streaming zones keep their own preloads.
TEST (SharedSampleMemory, ZonesNamingOneSoundShareOneCopyAndPlayAlike)
{
    const Mode modes[] = {
        { "embedded, 16-bit", true, true, false },
        { "embedded, float", true, false, false },
        { "WAV, 16-bit", false, true, false },
        { "WAV, float", false, false, false },
        { "embedded, streaming", true, true, true },
        { "WAV, streaming", false, false, true },
    };

    for (const auto& mode : modes)
    {
        SCOPED_TRACE (mode.name);
        TempDir dir;
        ZInstrument shared, copies;
        shared.setSampleRate (44100.0f);
        copies.setSampleRate (44100.0f);
        ASSERT_TRUE (shared.loadFromFile (writeInstrument (dir, "shared", mode, true)));
        ASSERT_TRUE (copies.loadFromFile (writeInstrument (dir, "copies", mode, false)));
        ASSERT_EQ (shared.getGroup (0)->getNumZones(), zoneCount);
        ASSERT_EQ (copies.getGroup (0)->getNumZones(), zoneCount);

        EXPECT_EQ (distinctData (shared).size(), mode.streaming ? std::size_t { zoneCount } : 1u);
        EXPECT_EQ (distinctData (copies).size(), std::size_t { zoneCount });

        const auto fromShared = playChord (shared);
        const auto fromCopies = playChord (copies);
        ASSERT_EQ (fromShared.size(), fromCopies.size());
        std::size_t different = 0;
        float loudest = 0.0f;
        for (std::size_t i = 0; i < fromShared.size(); ++i)
        {
            different += fromShared[i] != fromCopies[i];
            loudest = std::max (loudest, std::abs (fromShared[i]));
        }
        EXPECT_EQ (different, 0u);
        EXPECT_GT (loudest, 0.1f) << "the chord sounds";
    }
}

// A missing sample found by the search is one file too: the zones it answers for share it.
TEST (SharedSampleMemory, ZonesAnsweredWithOneFoundFileShareIt)
{
    TempDir dir;
    WavWriter().format (2, 16).samples (widened (stereoTone())).write (dir.file ("found/s.wav"));
    const Mode mode { "WAV", false, true, false };
    const auto path = writeInstrument (dir, "lost", mode, false);
    for (int i = 0; i < zoneCount; ++i)
        std::remove (dir.file ("lost/s" + std::to_string (i) + ".wav").c_str());

    RecordingDelegate delegate;
    ZInstrument engine;
    engine.setDelegate (&delegate);
    for (int i = 0; i < zoneCount; ++i)
        delegate.answerSampleRequest (ZInstrument::resolveSamplePath ("s" + std::to_string (i) + ".wav", path),
                                      dir.file ("found/s.wav"));
    ASSERT_TRUE (engine.loadFromFile (path));
    ASSERT_EQ (engine.getGroup (0)->getNumZones(), zoneCount);
    EXPECT_EQ (distinctData (engine).size(), 1u);
    engine.setDelegate (nullptr);
}

// A sound file replaced while its instrument loads, between the opens of two zones that name it: by another file
// renamed over it, or written anew in place. Each zone plays what it read itself (the first the mono sound, the
// second the stereo one); no zone takes frames of another shape, and nothing reads outside the frames a zone holds.
TEST (SharedSampleMemory, ASoundFileReplacedDuringTheLoadIsNeverSharedAcrossShapes)
{
    struct Case
    {
        const char* name;
        bool renamedOver;
        bool int16;
        bool streaming;
    };
    const Case cases[] = {
        { "renamed over, 16-bit", true, true, false },  { "written in place, 16-bit", false, true, false },
        { "renamed over, float", true, false, false },  { "written in place, float", false, false, false },
        { "renamed over, streaming", true, true, true }, { "written in place, streaming", false, true, true },
    };

    constexpr std::size_t frames = 2000;
    std::vector<std::int64_t> mono (frames), stereo (2 * frames);
    for (std::size_t i = 0; i < frames; ++i)
    {
        mono[i] = static_cast<std::int64_t> (i * 11 % 20000);
        stereo[2 * i] = -static_cast<std::int64_t> (i * 13 % 20000);
        stereo[2 * i + 1] = static_cast<std::int64_t> (i * 17 % 20000);
    }

    // Replaces the file as the first zone's progress is reported: after its open, before the second zone's.
    struct ReplacingDelegate : RecordingDelegate
    {
        std::function<void()> replace;
        bool loadProgress (float value, const std::string& groupName, const std::string& samplePath) override
        {
            if (replace)
                std::exchange (replace, nullptr)();
            return RecordingDelegate::loadProgress (value, groupName, samplePath);
        }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempDir dir;
        const auto sound = dir.file ("s.wav");
        WavWriter().format (1, 16).samples (mono).write (sound);
        auto writer = ZqxWriter().instrumentSettings ([&] (ZInstrumentSettings& s) {
            s.savedPolyphony = 8;
            s.savedStreamBufferFrames = 512;
            s.savedDiskStreaming = c.streaming ? 1 : 0;
            s.savedUse16BitSamples = c.int16 ? 1 : 0;
        });
        writer.group ("G").groupSettings ([] (ZGroupSettings& g) { g.active = 1; });
        for (int key : { 60, 61 })
            writer.zone ("s.wav", [key] (ZZoneSettings& z) {
                wholeSample (frames) (z);
                z.keyLow = z.keyHigh = z.rootKey = static_cast<std::int8_t> (key);
            });
        const auto path = dir.file ("instrument.zqx");
        writer.write (path);

        ReplacingDelegate delegate;
        delegate.replace = [&] {
            const WavWriter replacement = WavWriter().format (2, 16).samples (stereo);
            if (! c.renamedOver)
                return replacement.write (sound);
            replacement.write (dir.file ("new.wav"));
            std::filesystem::rename (dir.file ("new.wav"), sound);
        };
        ZInstrument engine;
        engine.setSampleRate (44100.0f);
        engine.setDelegate (&delegate);
        ASSERT_TRUE (engine.loadFromFile (path));
        engine.setDelegate (nullptr);
        const auto* group = engine.getGroup (0);
        ASSERT_EQ (group->getNumZones(), 2);
        EXPECT_EQ (distinctData (engine).size(), 2u);

        const auto* before = group->getZone (0);
        const auto* after = group->getZone (1);
        ASSERT_TRUE (before->isMono());
        ASSERT_FALSE (after->isMono());
        for (std::uint64_t i = 0; i < 400; i += 37)
        {
            float l = 0, r = 0;
            before->readPreloadFrame (i, l, r);
            EXPECT_EQ (l, static_cast<float> (mono[i]) / 32768.0f);
            EXPECT_EQ (r, l);
            after->readPreloadFrame (i, l, r);
            EXPECT_EQ (l, static_cast<float> (stereo[2 * i]) / 32768.0f);
            EXPECT_EQ (r, static_cast<float> (stereo[2 * i + 1]) / 32768.0f);
        }

        // Both keys play through their whole sounds (streamed past the preloads too).
        engine.setNonRealtime (true);
        engine.pushMidi (0x90, 0, 60, 100, 0);
        engine.pushMidi (0x90, 0, 61, 100, 0);
        std::vector<float> left (256), right (256);
        float loudest = 0.0f;
        for (int block = 0; block < 12; ++block)
        {
            float* channels[] = { left.data(), right.data() };
            engine.renderBlock (channels, 2, 256);
            for (std::size_t i = 0; i < left.size(); ++i)
                loudest = std::max ({ loudest, std::abs (left[i]), std::abs (right[i]) });
        }
        EXPECT_GT (loudest, 0.05f);
    }
}

// A load whose samples need more than the limit fails whole: no zone is left behind, no sample is searched for, and
// the shortage counts every distinct sample of the file (shared ones once). The next load within the limit works.
TEST (SharedSampleMemory, ALoadOverTheLimitFailsCleanlyAndTheNextOneLoads)
{
    TempDir dir;
    // Three distinct sounds of 1 MiB each (16-bit stereo), each named by three zones.
    const std::vector<std::int16_t> sound (megabyte / 2, 1000);
    auto writer = ZqxWriter().embedded (true).instrumentSettings ([] (ZInstrumentSettings& s) {
        s.savedPolyphony = 4;
        s.savedDiskStreaming = 0;
        s.savedUse16BitSamples = 1;
    });
    writer.group ("G");
    for (int zone = 0; zone < 9; ++zone)
        writer.zone ("s" + std::to_string (zone % 3) + ".wav", wholeSample (sound.size() / 2))
            .embeddedSample (EmbeddedRecord::int16 (2, sound));
    const auto large = dir.file ("large.zqx");
    writer.write (large);

    const Mode smallMode { "small", true, true, false };
    const auto small = writeInstrument (dir, "small", smallMode, true);

    RecordingDelegate delegate;
    ZInstrument engine;
    engine.setDelegate (&delegate);
    {
        const ScopedVariable limit ("TANSY_SAMPLE_MEMORY_LIMIT_MB", "2");
        EXPECT_FALSE (engine.loadFromFile (large));
        EXPECT_EQ (engine.getNumGroups(), 0);
        EXPECT_TRUE (delegate.sampleRequests().empty());
        const auto shortage = engine.getSampleMemoryShortage();
        ASSERT_TRUE (shortage.has_value());
        EXPECT_EQ (shortage->neededBytes, 3 * megabyte);
        EXPECT_EQ (shortage->availableBytes, 2 * megabyte);
        EXPECT_FALSE (shortage->allocationFailed);

        ASSERT_TRUE (engine.loadFromFile (small)) << "a load within the limit";
        EXPECT_FALSE (engine.getSampleMemoryShortage().has_value());
    }
    EXPECT_TRUE (engine.loadFromFile (large)) << "without the variable";
    EXPECT_EQ (engine.getGroup (0)->getNumZones(), 9);
    engine.setDelegate (nullptr);
}

// Streaming zones count their preloads and crossfade stores, one per zone.
TEST (SharedSampleMemory, StreamingZonesCountTheirOwnPreloads)
{
    TempDir dir;
    const Mode mode { "streaming", true, true, true };
    const auto path = writeInstrument (dir, "streamed", mode, true);
    ZInstrument engine;
    {
        // 6 zones x 512 frames x 2 channels x 2 bytes = 12 KiB: within 1 MB, and the sound itself is never held.
        const ScopedVariable limit ("TANSY_SAMPLE_MEMORY_LIMIT_MB", "1");
        EXPECT_TRUE (engine.loadFromFile (path));
        EXPECT_EQ (engine.getGroup (0)->getNumZones(), zoneCount);
    }

    // 2,000 zones of 44,100 frames, 16-bit stereo: 336 MiB of preloads, over a limit of 300 MB.
    auto writer = ZqxWriter().embedded (true).instrumentSettings ([] (ZInstrumentSettings& s) {
        s.savedPolyphony = 4;
        s.savedDiskStreaming = 1;
        s.savedStreamBufferFrames = 44100;
        s.savedUse16BitSamples = 1;
    });
    writer.group ("G");
    for (int zone = 0; zone < 2000; ++zone)
        writer.zone ("one.wav", wholeSample (100)).embeddedSample (EmbeddedRecord::int16 (2, std::vector<std::int16_t> (200, 7)));
    const auto many = dir.file ("many.zqx");
    writer.write (many);
    const ScopedVariable limit ("TANSY_SAMPLE_MEMORY_LIMIT_MB", "300");
    EXPECT_FALSE (engine.loadFromFile (many));
    const auto shortage = engine.getSampleMemoryShortage();
    ASSERT_TRUE (shortage.has_value());
    EXPECT_EQ (shortage->neededBytes, 2000u * 44100u * 2u * 2u);
}

#if ! defined(_WIN32) && ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
// When the system refuses memory within the limit (here an address-space limit), the load fails the same way: no
// crash, no zone left out silently, no search for the sample that is there. Run in a child process, whose limit
// cannot reach the test runner.
TEST (SharedSampleMemory, AnAllocationThatFailsFailsTheLoad)
{
    TempDir dir;
    // 96 MiB of 16-bit mono samples in one WAV file, named by two zones.
    const std::vector<std::int64_t> samples (48 * megabyte, 3);
    WavWriter().samples (samples).write (dir.file ("big/s.wav"));
    auto writer = ZqxWriter().instrumentSettings ([] (ZInstrumentSettings& s) {
        s.savedPolyphony = 4;
        s.savedDiskStreaming = 0;
        s.savedUse16BitSamples = 1;
    });
    writer.group ("G").zone ("s.wav", wholeSample (samples.size())).zone ("s.wav", wholeSample (samples.size()));
    const auto path = dir.file ("big/instrument.zqx");
    writer.write (path);

    const pid_t child = fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        RecordingDelegate delegate;
        ZInstrument engine;
        engine.setDelegate (&delegate);
        // The address space in use now, and 48 MiB more: the sound does not fit, everything else does.
        std::FILE* status = std::fopen ("/proc/self/statm", "r");
        unsigned long pages = 0;
        if (status == nullptr || std::fscanf (status, "%lu", &pages) != 1)
            _exit (10);
        std::fclose (status);
        const rlimit limit { pages * static_cast<rlim_t> (sysconf (_SC_PAGESIZE)) + 48 * megabyte, RLIM_INFINITY };
        if (setrlimit (RLIMIT_AS, &limit) != 0)
            _exit (11);

        const bool loaded = engine.loadFromFile (path);
        const auto shortage = engine.getSampleMemoryShortage();
        if (loaded || engine.getNumGroups() != 0)
            _exit (1);
        if (! shortage || ! shortage->allocationFailed || shortage->neededBytes != 96 * megabyte)
            _exit (2);
        if (! delegate.sampleRequests().empty())
            _exit (3);
        _exit (0);
    }

    int status = 0;
    ASSERT_EQ (waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status)) << "the load crashed";
    EXPECT_EQ (WEXITSTATUS (status), 0) << "1: loaded or zones left, 2: no shortage reported, 3: a sample search";
}
#endif
