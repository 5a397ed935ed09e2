/*
 * Checks how a zone opens a sound, either a WAV file by path or a record inside a container
 * stream, and how it stores it: whole in memory, or as a preload head when disk streaming is on,
 * as 16-bit integers or as floats. The tests also cover how finishLoading shapes the frame ranges,
 * how streamRead fills buffers through loops and crossfades, and how updateEnvelope turns zone and
 * group settings into rates, gain and pan. Each test makes an engine with engineFor, writes a
 * fixture into a TempDir, constructs a ZZone on it, and then changes settings before calling
 * finishLoading or updateEnvelope. Most fixtures are ramps, so rampValue can predict the exact
 * value at any source frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/ZGroup.h"
#include "engine/ZInstrument.h"
#include "engine/ZZone.h"
#include "engine/platform/FileStream.h"
#include "tests/support/ByteWriter.h"
#include "tests/support/EmbeddedRecord.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavWriter.h"

namespace
{
// The three engine settings that decide how a zone holds its sound.
struct Mode
{
    bool streaming;
    bool int16;
    // Frames per streamRead call; the streaming tests also expect the preload to hold exactly this
    // many frames.
    int bufferFrames;
};

// An engine whose active settings give zones the wanted mode.
std::unique_ptr<ZInstrument> engineFor (Mode mode)
{
    auto engine = std::make_unique<ZInstrument>();
    // The settings are integer flags, so the bools are turned into 0 or 1.
    engine->settings.diskStreaming = mode.streaming ? 1 : 0;
    engine->settings.use16BitSamples = mode.int16 ? 1 : 0;
    engine->settings.streamBufferFrames = mode.bufferFrames;
    return engine;
}

// The 16-bit value a ramp sample holds at a frame.
float rampValue (std::uint64_t frame)
{
    // The frame index is cut to 16 bits and read as signed, so frames from 32768 up wrap negative
    // (frame 40000 gives -25536 / 32768, about -0.779); dividing by 32768 maps full scale to [-1,
    // 1).
    return static_cast<float> (static_cast<std::int16_t> (static_cast<std::uint16_t> (frame))) / 32768.0f;
}

// Collects only the left channel of every held frame, so a preload can be compared pass by pass
// with the expected ramp.
std::vector<float> preloadOf (const ZZone& zone)
{
    std::vector<float> out;
    for (std::uint64_t i = 0; i < zone.heldFrames(); ++i)
    {
        // Left unset because readPreloadFrame writes both channels.
        float l, r;
        zone.readPreloadFrame (i, l, r);
        out.push_back (l);
    }
    return out;
}
} // namespace

// Opening without a container takes the end frame, loop, play mode, root key and channel count
// from the file; a file that cannot be read leaves the zone unopened.
TEST (Zone, FirstOpenTakesTheValuesTheSampleBrings)
{
    TempDir dir;
    const auto looped = dir.file ("looped.wav");
    // Stereo 16-bit, 100 frames, unity note 200 and a sample loop from 20 to 80.
    WavWriter().format (2, 16).samples (rampSamples (100, 2)).rootKey (200).loop (20, 80).write (looped);
    const auto plain = dir.file ("plain.wav");
    // Mono 24-bit, 50 frames, with no loop or unity note.
    WavWriter().format (1, 24).samples (rampSamples (50, 1)).write (plain);

    auto engine = engineFor ({ false, true, 64 });
    ZZone a (*engine, looped, nullptr, 0);
    ASSERT_TRUE (a.isOpened());
    // endFrame is the index of the last frame, so 100 frames give 99.
    EXPECT_EQ (a.settings.endFrame, 99u);
    // A sample loop in the file turns on play mode 2.
    EXPECT_EQ (a.settings.playMode, 2);
    EXPECT_EQ (a.settings.loopStart, 20u);
    EXPECT_EQ (a.settings.loopEnd, 80u);
    // 200 stored in a signed byte reads back as 200 - 256 = -56.
    EXPECT_EQ (a.settings.rootKey, -56) << "the unity note as a signed byte";
    EXPECT_EQ (a.settings.releaseMs, 100.0f);
    EXPECT_FALSE (a.isMono());
    // In memory mode every one of the 100 frames is held.
    EXPECT_EQ (a.heldFrames(), 100u);

    ZZone b (*engine, plain, nullptr, 0);
    ASSERT_TRUE (b.isOpened());
    // Without a sample loop the play mode stays 0 and the loop covers the whole sound, 0 to 49.
    EXPECT_EQ (b.settings.playMode, 0);
    EXPECT_EQ (b.settings.loopStart, 0u);
    EXPECT_EQ (b.settings.loopEnd, 49u);
    EXPECT_EQ (b.settings.rootKey, 0);
    EXPECT_TRUE (b.isMono());

    ZZone missing (*engine, dir.file ("missing.wav"), nullptr, 0);
    EXPECT_FALSE (missing.isOpened());
    EXPECT_NE (missing.getSoundFile(), nullptr) << "the failed reader stays";
    // Both start at 1, so reading 0 proves the unopened zone wrote silence instead of leaving the
    // values alone.
    float l = 1, r = 1;
    missing.readPreloadFrame (0, l, r);
    EXPECT_EQ (l, 0.0f);
    EXPECT_EQ (r, 0.0f);
}

// Memory mode holds the whole sound; every width of storage gives the stored values, mono on both sides.
TEST (Zone, MemoryModeHoldsTheWholeSound)
{
    // Runs every pairing of 16-bit or float storage with mono or stereo.
    TempDir dir;
    for (const bool int16 : { true, false })
        for (const int channels : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << (int16 ? "int16" : "float") << ", " << channels << " channels");
            // The left channel stores the frame index i and the right stores -i, which makes a
            // swapped channel visible.
            std::vector<std::int64_t> stored;
            for (std::size_t i = 0; i < 300; ++i)
                for (int c = 0; c < channels; ++c)
                    stored.push_back (static_cast<std::int64_t> (i) * (c == 0 ? 1 : -1));
            const auto path = dir.file ("m.wav");
            WavWriter().format (channels, 16).samples (stored).write (path);

            auto engine = engineFor ({ false, int16, 64 });
            ZZone zone (*engine, path, nullptr, 0);
            ASSERT_TRUE (zone.isOpened());
            EXPECT_EQ (zone.heldFrames(), 300u);
            // Exactly one store exists, the one that matches the int16 setting.
            EXPECT_EQ (zone.getInt16Frames() != nullptr, int16);
            EXPECT_EQ (zone.getFloatFrames() != nullptr, ! int16);
            EXPECT_FALSE (zone.getSoundFile()->isOpen()) << "the file is closed after loading";

            // Frames 300 and 100000 lie past the last frame and must read as frame 299, as the
            // clamp below expects.
            for (const std::uint64_t frame : { 0u, 1u, 150u, 299u, 300u, 100000u })
            {
                float l = 0, r = 0;
                zone.readPreloadFrame (frame, l, r);
                const auto i = static_cast<float> (std::min<std::uint64_t> (frame, 299));
                EXPECT_EQ (l, i / 32768.0f) << frame;
                // A mono sound is copied into both sides.
                EXPECT_EQ (r, (channels == 1 ? i : -i) / 32768.0f) << frame;
            }
        }
}

// finishLoading must clamp start, end and loop into the sound and stop looping when the loop
// cannot be used.
TEST (Zone, FinishLoadingBringsTheRangesIntoShape)
{
    struct Case
    {
        const char* name;
        std::uint64_t frames;
        int playMode;
        std::uint64_t start, end, loopStart, loopEnd;
        std::uint64_t wantStart, wantEnd, wantLoopStart, wantLoopEnd;
        int wantPlayMode;
    };
    // Each row gives the sound length, the play mode and the four settings before finishLoading,
    // then the four values and play mode it must leave. In "start after end", end 500 stays, start
    // 700 drops to 499 and the loop 0..400 becomes 399..400; in "everything past the sound", end
    // 5000 clamps to 999, start to 998 and the loop to 0..1.
    const Case cases[] = {
        { "everything past the sound", 1000, 0, 2000, 5000, 10, 0, 998, 999, 0, 1, 0 },
        { "end 0", 1000, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0 },
        { "range and loop inside", 1000, 2, 100, 900, 200, 800, 100, 900, 200, 800, 2 },
        { "loop end beyond the end", 1000, 2, 100, 900, 200, 950, 100, 900, 200, 900, 2 },
        { "loop start before the start", 1000, 2, 300, 900, 200, 800, 300, 900, 300, 800, 2 },
        { "start after end", 1000, 0, 700, 500, 0, 400, 499, 500, 399, 400, 0 },
        { "one-frame sound", 1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0 },
        { "loop before the start stops looping", 1000, 2, 500, 900, 0, 10, 500, 900, 9, 10, 0 },
        { "loop lowered below the start stops looping", 1000, 2, 2000, 5000, 10, 0, 998, 999, 0, 1, 0 },
    };

    TempDir dir;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto path = dir.file ("f.wav");
        WavWriter().samples (rampSamples (c.frames, 1)).write (path);
        auto engine = engineFor ({ false, true, 64 });
        ZZone zone (*engine, path, nullptr, 0);
        ASSERT_TRUE (zone.isOpened());
        // These overwrite what the open took from the file, so finishLoading sees only the row's
        // values.
        zone.settings.playMode = c.playMode;
        zone.settings.startFrame = c.start;
        zone.settings.endFrame = c.end;
        zone.settings.loopStart = c.loopStart;
        zone.settings.loopEnd = c.loopEnd;
        zone.finishLoading();
        EXPECT_EQ (zone.settings.startFrame, c.wantStart);
        EXPECT_EQ (zone.settings.endFrame, c.wantEnd);
        EXPECT_EQ (zone.settings.loopStart, c.wantLoopStart);
        EXPECT_EQ (zone.settings.loopEnd, c.wantLoopEnd);
        EXPECT_EQ (zone.settings.playMode, c.wantPlayMode);
    }
}

// Each crossfade setting gives a fixed length in frames.
TEST (Zone, CrossfadeLengthBySetting)
{
    TempDir dir;
    const auto path = dir.file ("x.wav");
    WavWriter().samples (rampSamples (10, 1)).write (path);
    auto engine = engineFor ({ false, true, 64 });
    ZZone zone (*engine, path, nullptr, 0);
    // 0, 1 and the unknown 7 and -1 all give 4800, while 2 gives 9600 and 3 gives 48000; the
    // length is reported even for -1, and the fade test decides from the setting whether any
    // blending happens.
    const std::pair<int, int> cases[] = { { 0, 4800 }, { 1, 4800 }, { 2, 9600 }, { 3, 48000 }, { 7, 4800 }, { -1, 4800 } };
    for (const auto& [setting, length] : cases)
    {
        zone.settings.loopCrossfade = setting;
        EXPECT_EQ (zone.crossfadeLength(), length) << setting;
    }
}

// streamRead on a frame-index ramp: the buffer shows exactly which source frame landed where.
TEST (Zone, StreamReadFollowsTheLoopExactly)
{
    struct Case
    {
        const char* name;
        int bufferFrames;
        std::uint64_t soundFrames;
        int playMode;
        std::uint64_t loopStart, loopEnd, position;
    };
    // "loop of five frames" traced: from position 40 the first 15 frames run to the loop end at
    // 55, and the other 49 cycle through the 5-frame loop, 49 % 5 = 4, so the next position is 50
    // + 4 = 54. In "position past the loop end", 170 is already past 160, so the read jumps
    // straight to 100 and next is 100 + 64 % 60 = 104.
    const Case cases[] = {
        { "four whole passes", 44100, 30000, 2, 10000, 20000, 15900 },
        { "two passes and a part", 44100, 40000, 2, 10000, 25000, 20900 },
        { "loop of one frame", 64, 200, 2, 50, 51, 40 },
        { "loop of five frames", 64, 200, 2, 50, 55, 40 },
        { "loop as long as the buffer", 64, 400, 2, 100, 164, 120 },
        { "loop of 2.5 buffers", 64, 400, 2, 100, 260, 230 },
        { "position at the loop end", 64, 400, 2, 100, 160, 160 },
        { "position past the loop end", 64, 400, 2, 100, 160, 170 },
        { "play mode 3 loops too", 64, 200, 3, 50, 55, 40 },
        { "loop not reached", 64, 400, 2, 100, 300, 20 },
        { "no loop, sound ends inside the buffer", 64, 100, 0, 0, 99, 70 },
        { "loop ends past the sound", 64, 100, 2, 50, 140, 90 },
    };

    TempDir dir;
    // The clock is set to 7000 before each read, and getLastAccessTime must return that value,
    // which shows that streamRead records when it read.
    ManualClock clock (5000.0);
    for (const bool int16 : { true, false })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.name << (int16 ? " (int16)" : " (float)"));
            const auto path = dir.file ("ramp.wav");
            WavWriter().samples (rampSamples (c.soundFrames, 1)).write (path);
            // Streaming is on, so streamRead reads from the file.
            auto engine = engineFor ({ true, int16, c.bufferFrames });
            ZZone zone (*engine, path, nullptr, 0);
            ASSERT_TRUE (zone.isOpened());
            zone.settings.playMode = c.playMode;
            zone.settings.loopStart = c.loopStart;
            zone.settings.loopEnd = c.loopEnd;

            // The expected frames, stepped one at a time.
            const auto B = static_cast<std::size_t> (c.bufferFrames);
            std::vector<float> expected (B, 0.0f);
            std::uint64_t frame = c.position;
            std::uint64_t expectedNext = c.position;
            // The loop only matters for play modes 2 and above when the buffer reaches the loop
            // end; in "loop not reached", 20 + 64 = 84 stays below 300.
            const bool loops = c.playMode >= 2 && c.position + B > c.loopEnd;
            for (std::size_t i = 0; i < B; ++i)
            {
                // Any frame at or past the loop end wraps back to the loop start, even on the
                // first step.
                if (loops && frame >= c.loopEnd)
                    frame = c.loopStart;
                // Frames past the end of the sound stay 0; in "loop ends past the sound", frames
                // 100 to 139 are silent before the wrap.
                if (frame < c.soundFrames)
                    expected[i] = rampValue (frame);
                ++frame;
            }
            if (loops)
            {
                // Frames left before the loop end, or 0 when the position is already at or past
                // it.
                const auto first = c.loopEnd > c.position ? c.loopEnd - c.position : 0;
                expectedNext = c.loopStart + (B - first) % (c.loopEnd - c.loopStart);
            }
            else
            {
                // Without a loop the next position stops at the sound's length; 70 + 64 stops at
                // 100.
                expectedNext = std::min<std::uint64_t> (c.position + B, c.soundFrames);
            }

            clock.set (7000.0);
            std::vector<float> got (B, 0.0f);
            std::uint64_t next;
            if (int16)
            {
                // Earlier contents: every frame of the buffer must be written, silent where the sound gives none.
                std::vector<std::int16_t> buffer (B + 8, 0);
                // A nonzero fill shows any frame that streamRead leaves unwritten.
                std::fill_n (buffer.begin(), B, std::int16_t { 12345 });
                next = zone.streamRead (c.position, buffer.data());
                for (std::size_t i = 0; i < B; ++i)
                    got[i] = static_cast<float> (buffer[i]) / 32768.0f;
                for (std::size_t i = B; i < buffer.size(); ++i)
                    ASSERT_EQ (buffer[i], 0) << "written past the buffer";
            }
            else
            {
                std::vector<float> buffer (B + 8, 0.0f);
                // The float path uses 0.5 as its marker for unwritten frames.
                std::fill_n (buffer.begin(), B, 0.5f);
                next = zone.streamRead (c.position, buffer.data());
                std::copy (buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t> (B), got.begin());
                for (std::size_t i = B; i < buffer.size(); ++i)
                    ASSERT_EQ (buffer[i], 0.0f) << "written past the buffer";
            }

            EXPECT_EQ (next, expectedNext);
            // Only the first wrong frame is reported, which keeps one bad case from flooding the
            // output.
            std::size_t wrong = 0, firstWrong = B;
            for (std::size_t i = 0; i < B; ++i)
                if (got[i] != expected[i])
                {
                    ++wrong;
                    firstWrong = std::min (firstWrong, i);
                }
            EXPECT_EQ (wrong, 0u) << "first wrong frame " << firstWrong;
            EXPECT_EQ (zone.getLastAccessTime(), 7000.0);
            // A streaming zone closes its file again after each read.
            EXPECT_FALSE (zone.getSoundFile()->isOpen());
        }
}

// With a crossfade, the last frames of every pass blend into the frames before loopStart, so the seam continues
// the audio that leads into loopStart. The preload's passes must equal later refills (its store must be filled
// before the preload reads through the loop).
TEST (Zone, LoopCrossfadeBlendsEveryPassAlike)
{
    // silentStore marks the case where the frames before loopStart are expected to blend in as
    // silence.
    struct Case { const char* name; std::uint64_t loopStart, loopEnd; int bufferFrames; bool silentStore; int setting; };
    const Case cases[] = {
        { "loop longer than the fade", 6000, 16000, 40000, false, 1 },
        { "loop shorter than the fade", 6000, 8000, 9000, false, 1 },
        { "loop start before the fade length", 1000, 11000, 30000, true, 1 },
        { "negative setting: no crossfade", 6000, 16000, 40000, false, -1 },
    };

    TempDir dir;
    for (const bool int16 : { true, false })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.name << (int16 ? " (int16)" : " (float)"));
            const auto path = dir.file ("fade.wav");
            WavWriter().samples (rampSamples (20000, 1)).write (path);
            auto engine = engineFor ({ true, int16, c.bufferFrames });
            ZZone zone (*engine, path, nullptr, 0);
            ASSERT_TRUE (zone.isOpened());
            zone.settings.playMode = 2;
            // The start is set to the loop start, so the preload starts on a pass boundary and
            // frame i comes from loopStart + i % L.
            zone.settings.startFrame = c.loopStart;
            // The end is the last frame of the 20000-frame ramp.
            zone.settings.endFrame = std::uint64_t { 19999 };
            zone.settings.loopStart = c.loopStart;
            zone.settings.loopEnd = c.loopEnd;
            zone.settings.loopCrossfade = c.setting;
            zone.finishLoading();

            const auto X = static_cast<std::uint64_t> (zone.crossfadeLength());
            const auto L = c.loopEnd - c.loopStart;
            // The fade covers the shorter of the loop and the crossfade length, and nothing when
            // the setting is below 1; for the 2000-frame loop with length 4800, n = 2000, so the
            // whole pass blends.
            const auto n = c.setting >= 1 ? std::min (L, X) : 0;
            const auto preload = preloadOf (zone);
            // The streaming preload holds exactly one buffer.
            ASSERT_EQ (preload.size(), static_cast<std::size_t> (c.bufferFrames));

            std::size_t wrong = 0;
            for (std::size_t i = 0; i < preload.size(); ++i)
            {
                const auto inPass = static_cast<std::uint64_t> (i) % L;
                const auto own = rampValue (c.loopStart + inPass);
                float expected = own;
                // The part of a pass that does not reach the loop end (the buffer's tail) is not blended.
                const bool wholePass = static_cast<std::uint64_t> (i) < (preload.size() / L) * L;
                // Only the last n frames of each whole pass fade.
                if (n > 0 && wholePass && inPass >= L - n)
                {
                    const auto k = inPass - (L - n);
                    // The blend rises from 0 at the start of the fade toward (n - 1) / n; at k =
                    // 2400 of n = 4800 each side weighs 0.5.
                    const float blend = static_cast<float> (k) / static_cast<float> (n);
                    // The saved frame lies n frames before loopStart; with loopStart 1000 below n
                    // = 4800 there are not enough frames before it, so that case expects silence.
                    const float saved = c.silentStore ? 0.0f : rampValue (c.loopStart - n + k);
                    // In 16-bit storage the zone's own share is truncated before it is added to
                    // the saved share, and the sum is truncated to int16; the float path is a
                    // plain weighted sum.
                    expected = int16 ? static_cast<float> (static_cast<std::int16_t> (saved * 32768.0f * blend + std::trunc (own * 32768.0f * (1.0f - blend)))) / 32768.0f
                                     : blend * saved + (1.0f - blend) * own;
                }
                wrong += preload[i] != expected;
            }
            EXPECT_EQ (wrong, 0u);
        }
}

// A streaming zone keeps only one buffer of frames, taken from its start frame.
TEST (Zone, StreamingZoneKeepsOnlyItsPreloadFromTheStart)
{
    TempDir dir;
    const auto path = dir.file ("s.wav");
    WavWriter().format (2, 16).samples (rampSamples (5000, 2)).write (path);
    auto engine = engineFor ({ true, true, 256 });
    ZZone zone (*engine, path, nullptr, 0);
    ASSERT_TRUE (zone.isOpened());
    zone.settings.startFrame = std::uint64_t { 1000 };
    zone.settings.endFrame = std::uint64_t { 4999 };
    zone.settings.loopEnd = std::uint64_t { 4999 };
    // finishLoading builds the preload from the start frame set just above.
    zone.finishLoading();
    EXPECT_TRUE (zone.isStreaming());
    // 256 frames, one stream buffer, out of the 4000 from frame 1000 to the end.
    EXPECT_EQ (zone.heldFrames(), 256u);
    for (const std::uint64_t i : { 0u, 255u, 256u, 9999u })
    {
        float l, r;
        zone.readPreloadFrame (i, l, r);
        // Indexes past 255 clamp to the last held frame, which is source frame 1255.
        EXPECT_EQ (l, rampValue (1000 + std::min<std::uint64_t> (i, 255))) << i;
        EXPECT_EQ (r, l);
    }
}

// A zone can open a record at a byte offset inside a container stream and needs no path.
TEST (Zone, EmbeddedRecordOpensFromTheContainer)
{
    TempDir dir;
    std::vector<std::int16_t> samples;
    for (int i = 0; i < 40; ++i)
        samples.push_back (static_cast<std::int16_t> (i * 100));
    ByteWriter file;
    // The four bytes of "lead" put the record at offset 4.
    file.text ("lead").raw (EmbeddedRecord::int16 (1, samples, 22050).bytes());
    writeFileBytes (dir.file ("inst.zqx"), file.bytes);
    auto stream = openFileForReading (dir.file ("inst.zqx"));
    ASSERT_NE (stream, nullptr);

    for (const bool streaming : { false, true })
    {
        // The test passes in both memory and streaming mode; the 16-frame preload reaches frame
        // 12.
        auto engine = engineFor ({ streaming, false, 16 });
        ZZone zone (*engine, "", stream.get(), 4);
        ASSERT_TRUE (zone.isOpened());
        // 40 frames give an end frame of 39.
        EXPECT_EQ (zone.settings.endFrame, 39u);
        EXPECT_EQ (zone.getSoundFile()->sampleRate(), 22050);
        float l, r;
        zone.readPreloadFrame (12, l, r);
        // Frame 12 holds 12 * 100 = 1200.
        EXPECT_EQ (l, 1200.0f / 32768.0f);
        EXPECT_EQ (r, l);

        // Offset 5 lands one byte into the record, so opening must fail.
        ZZone wrongOffset (*engine, "", stream.get(), 5);
        EXPECT_FALSE (wrongOffset.isOpened());
    }
}

// updateEnvelope must combine zone times, sustain, gain and pan with the group's multipliers and
// offsets, or use the zone alone when it has no group.
TEST (Zone, EnvelopeGainAndPanFromZoneAndGroup)
{
    struct Case
    {
        const char* name;
        bool withGroup;
        float groupAttack, groupDecay, groupSustain, groupRelease, groupGainDb, groupPan;
        int playMode;
        float attackMs, decayMs, sustainDb, releaseMs, gainDb, pan;
        // Expected times (ms; 0 = rate 0, or 1 for attack), sustain dB, gain dB (NAN = silent), pan gains.
        float attack, decay, release, sustainDbOut, gainDbOut, left, right;
    };
    // NAN in the expected gain column marks a zone expected to be fully silent.
    const float silent = NAN;
    // Examples from the table: group multipliers 2, 3 and 0.5 turn 10, 20 and 40 ms into 20, 60
    // and 20 ms; group sustain 0.5 takes -3 dB to -18 dB, while 2 stops at 0 dB; group gain -29.9
    // plus zone 6 gives -23.9, but -30 silences; pans 0.5 + 0.8 clamp to fully right (left 0,
    // right 1).
    const Case cases[] = {
        { "one-shot keeps release 0", true, 1, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1 },
        { "to-end gets a 1 ms release", true, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1 },
        { "sustain below 0 with no decay decays in 1 ms", true, 1, 1, 1, 1, 0, 0, 0, 0, 0, -6, 10, 0, 0, 0, 1, 10, -6, 0, 1, 1 },
        { "sustain 0 with no decay has no decay", true, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 10, 0, 0, 1, 1 },
        { "group multipliers scale the times", true, 2, 3, 1, 0.5f, 0, 0, 0, 10, 20, -3, 40, 0, 0, 20, 60, 20, -3, 0, 1, 1 },
        { "group sustain 2 never above 0 dB", true, 1, 1, 2, 1, 0, 0, 0, 0, 5, -12, 10, 0, 0, 0, 5, 10, 0, 0, 1, 1 },
        { "group sustain 0.5 lowers by 15 dB", true, 1, 1, 0.5f, 1, 0, 0, 0, 0, 5, -3, 10, 0, 0, 0, 5, 10, -18, 0, 1, 1 },
        { "group gain -30 silences", true, 1, 1, 1, 1, -30, 0, 0, 0, 0, 0, 10, 6, 0, 0, 0, 10, 0, silent, 1, 1 },
        { "group gain -29.9 adds up", true, 1, 1, 1, 1, -29.9f, 0, 0, 0, 0, 0, 10, 6, 0, 0, 0, 10, 0, -23.9f, 1, 1 },
        { "pans add and clamp right", true, 1, 1, 1, 1, 0, 0.5f, 0, 0, 0, 0, 10, 0, 0.8f, 0, 0, 10, 0, 0, 0, 1 },
        { "pan -0.25", true, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 10, 0, -0.25f, 0, 0, 10, 0, 0, 1, 0.75f },
        { "pans add and clamp left", true, 1, 1, 1, 1, 0, -0.7f, 0, 0, 0, 0, 10, 0, -0.6f, 0, 0, 10, 0, 0, 1, 0 },
        { "without a group", false, 9, 9, 9, 9, -40, 1, 0, 5, 7, -6, 30, -6, 0.5f, 5, 7, 30, -6, -6, 0.5f, 1 },
    };

    TempDir dir;
    const auto path = dir.file ("e.wav");
    WavWriter().samples (rampSamples (10, 1)).write (path);
    auto engine = engineFor ({ false, true, 64 });
    // Must match sr below, since the expected rates are worked out at 48000.
    engine->setSampleRate (48000.0f);
    // One group is reused, and every case overwrites all of its settings.
    ZGroup* group = engine->addGroup ("g");
    const float sr = 48000.0f;
    // One-pole coefficient for a time in ms; 10 ms at 48000 Hz is 480 samples, so 1 - e^(-1/480),
    // about 0.00208.
    const auto rate = [sr] (float ms) { return 1.0f - std::exp (-1.0f / (ms * sr / 1000.0f)); };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ZZone zone (*engine, path, nullptr, 0);
        group->settings.attack = c.groupAttack;
        group->settings.decay = c.groupDecay;
        group->settings.sustain = c.groupSustain;
        group->settings.release = c.groupRelease;
        group->settings.gainDb = c.groupGainDb;
        group->settings.pan = c.groupPan;
        // With no group, the zone's values must be used unchanged, whatever the group holds.
        zone.setGroup (c.withGroup ? group : nullptr);
        zone.settings.playMode = c.playMode;
        zone.settings.attackMs = c.attackMs;
        zone.settings.decayMs = c.decayMs;
        zone.settings.sustainDb = c.sustainDb;
        zone.settings.releaseMs = c.releaseMs;
        zone.settings.gainDb = c.gainDb;
        zone.settings.pan = c.pan;
        zone.updateEnvelope();

        // A zero attack must give rate 1, an instant attack, while zero decay and release give
        // rate 0.
        EXPECT_FLOAT_EQ (zone.attackRate, c.attack > 0 ? rate (c.attack) : 1.0f);
        EXPECT_FLOAT_EQ (zone.decayRate, c.decay > 0 ? rate (c.decay) : 0.0f);
        EXPECT_FLOAT_EQ (zone.releaseRate, c.release > 0 ? rate (c.release) : 0.0f);
        // Sustain in dB becomes linear gain; -6 dB is about 0.501.
        EXPECT_FLOAT_EQ (zone.sustainLevel, std::pow (10.0f, c.sustainDbOut / 20.0f));
        if (std::isnan (c.gainDbOut))
            EXPECT_EQ (zone.gain, 0.0f);
        else
            EXPECT_FLOAT_EQ (zone.gain, std::pow (10.0f, c.gainDbOut / 20.0f));
        EXPECT_FLOAT_EQ (zone.leftGain, c.left);
        EXPECT_FLOAT_EQ (zone.rightGain, c.right);
    }

}
