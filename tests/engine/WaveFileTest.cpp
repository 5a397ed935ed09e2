/*
 * Tests ZWaveFile, a reader of PCM WAV files. Opening walks the RIFF chunks to find the format,
 * data and sampler information, and readInt16 and readFloat then convert 8-, 16-, 24- and 32-bit
 * samples from the frame set by seekFrame. Test files come from WavWriter, often with deliberate
 * damage. The reader must either refuse such a file and leave openSoundFileCount unchanged, or
 * play the frames it holds and drop a loop it cannot use. Further tests cover reads that stop at
 * the data's end, close keeping the parsed format for a later ensureOpen, file names split on
 * either separator, and two threads converting at once.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "engine/ZWaveFile.h"
#include "tests/support/ByteWriter.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavWriter.h"

namespace
{
// Reads from frame 0 into an interleaved buffer of frames times channels samples, zero-filled
// beforehand, so positions past what was read stay 0. The number of frames actually read goes to
// got when it is given.
std::vector<std::int16_t> readAllInt16 (ZSoundFile& reader, std::uint64_t frames, std::uint64_t* got = nullptr)
{
    std::vector<std::int16_t> out (frames * static_cast<std::uint64_t> (reader.channels()), 0);
    reader.seekFrame (0);
    const auto n = reader.readInt16 (out.data(), frames);
    if (got != nullptr)
        *got = n;
    return out;
}

// Float counterpart of readAllInt16, with the same zero fill and frame count.
std::vector<float> readAllFloat (ZSoundFile& reader, std::uint64_t frames, std::uint64_t* got = nullptr)
{
    std::vector<float> out (frames * static_cast<std::uint64_t> (reader.channels()), 0.0f);
    reader.seekFrame (0);
    const auto n = reader.readFloat (out.data(), frames);
    if (got != nullptr)
        *got = n;
    return out;
}
} // namespace

// Every converter on the values that tell a right conversion from a near miss, in mono and in stereo (the second
// channel holds the values in reverse order, so a channel mix-up shows).
TEST (WaveFile, ConvertsEveryWidthExactly)
{
    // stored holds the integers as the file keeps them; asInt16 and asFloat are what each must
    // convert to.
    struct Case { int bits; std::vector<std::int64_t> stored; std::vector<std::int16_t> asInt16; std::vector<float> asFloat; };
    // 8-bit data is unsigned around 128. So stored 0 gives -32768 and -1.0, 128 gives 0, and 255
    // gives (255 - 128) * 256 = 32512 and 127/128 = 0.9921875. The float scale is 1/32768 for 16
    // bits, 1/8388608 for 24 and 1/2147483648 for 32, where 2147483647 rounds to exactly 1.0f.
    const Case cases[] = {
        { 8, { 0, 1, 127, 128, 255 }, { -32768, -32512, -256, 0, 32512 }, { -1.0f, -0.9921875f, -0.0078125f, 0.0f, 0.9921875f } },
        { 16, { -32768, -1, 0, 1, 32767 }, { -32768, -1, 0, 1, 32767 }, { -1.0f, -1.0f / 32768, 0.0f, 1.0f / 32768, 32767.0f / 32768 } },
        { 24, { -8388608, -511, -1, 256, 8388607 }, { -32768, -1, 0, 1, 32767 },
          { -1.0f, -511.0f / 8388608, -1.0f / 8388608, 256.0f / 8388608, 8388607.0f / 8388608 } },
        { 32, { -2147483648LL, -65536, -1, 65536, 2147483647 }, { -32768, -1, -1, 1, 32767 },
          { -1.0f, -65536.0f / 2147483648.0f, -1.0f / 2147483648.0f, 65536.0f / 2147483648.0f, 1.0f } },
    };

    TempDir dir;
    for (const auto& c : cases)
        for (int channels = 1; channels <= 2; ++channels)
        {
            SCOPED_TRACE (testing::Message() << c.bits << " bits, " << channels << " channels");
            const auto frames = c.stored.size();
            std::vector<std::int64_t> stored;
            // Interleaves the values. In stereo, frame i holds value i and then the value counted
            // from the other end, e.g. frame 0 of five values holds stored[0] and stored[4].
            for (std::size_t i = 0; i < frames; ++i)
            {
                stored.push_back (c.stored[i]);
                if (channels == 2)
                    stored.push_back (c.stored[frames - 1 - i]);
            }
            const auto path = dir.file ("w" + std::to_string (c.bits) + "-" + std::to_string (channels) + ".wav");
            WavWriter().format (channels, c.bits).samples (stored).write (path);

            ZWaveFile reader;
            ASSERT_TRUE (reader.open (path, nullptr, 0));
            EXPECT_EQ (reader.frameCount(), frames);
            // Bytes per sample is bits / 8, from 1 to 4.
            EXPECT_EQ (reader.bytesPerSample(), c.bits / 8);

            std::uint64_t got = 0;
            const auto ints = readAllInt16 (reader, frames, &got);
            EXPECT_EQ (got, frames);
            const auto floats = readAllFloat (reader, frames, &got);
            EXPECT_EQ (got, frames);
            for (std::size_t i = 0; i < frames; ++i)
            {
                // Index of frame i's first sample in the interleaved buffer.
                const auto at = i * static_cast<std::size_t> (channels);
                EXPECT_EQ (ints[at], c.asInt16[i]) << "frame " << i;
                EXPECT_EQ (floats[at], c.asFloat[i]) << "frame " << i;
                if (channels == 2)
                {
                    EXPECT_EQ (ints[at + 1], c.asInt16[frames - 1 - i]) << "frame " << i;
                    EXPECT_EQ (floats[at + 1], c.asFloat[frames - 1 - i]) << "frame " << i;
                }
            }
        }
}

// Long reads are converted in pieces; every frame must land where it belongs, including at piece boundaries.
TEST (WaveFile, LongReadsAreExactAcrossPieces)
{
    TempDir dir;
    struct Case { int bits; int channels; std::size_t frames; };
    // Number of 24-bit stereo frames, 6 bytes each, that fit in one conversion piece. The cases
    // one below and one above put the end of the read just inside and just past a piece boundary.
    const std::size_t piece24Stereo = ZWaveFile::pieceBytes / 6;
    const Case cases[] = { { 24, 2, 100000 }, { 24, 2, piece24Stereo - 1 }, { 24, 2, piece24Stereo + 1 }, { 8, 1, 300000 }, { 16, 2, 70000 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.bits << " bits, " << c.channels << " ch, " << c.frames << " frames");
        std::vector<std::int64_t> stored;
        for (std::size_t i = 0; i < c.frames; ++i)
            for (int ch = 0; ch < c.channels; ++ch)
            {
                // Cycles through the whole 16-bit range at two steps per frame plus the channel,
                // so neighbouring samples and channels always differ. For example, frame 1 channel
                // 1 gives 3 - 32768 = -32765.
                const auto v = static_cast<std::int64_t> ((i * 2 + static_cast<std::size_t> (ch)) % 65536) - 32768;
                // Each width gets a stored value that converts back to v. 8-bit keeps only the top
                // byte, offset by 128, and 24-bit shifts v up by 8 bits.
                stored.push_back (c.bits == 8 ? (v >> 8) + 128 : c.bits == 24 ? v * 256 : v);
            }
        const auto path = dir.file ("long.wav");
        WavWriter().format (c.channels, c.bits).samples (stored).write (path);

        ZWaveFile reader;
        ASSERT_TRUE (reader.open (path, nullptr, 0));
        std::uint64_t got = 0;
        const auto ints = readAllInt16 (reader, c.frames, &got);
        ASSERT_EQ (got, c.frames);
        std::size_t wrong = 0;
        for (std::size_t k = 0; k < stored.size(); ++k)
        {
            // For 8 bits the low byte is lost, so the expected value is rebuilt from the stored
            // byte rather than from v.
            const auto expected = c.bits == 8 ? (stored[k] - 128) * 256 : c.bits == 24 ? stored[k] / 256 : stored[k];
            // Mismatches are counted rather than asserted one by one, so a failure reports one
            // number instead of thousands of lines.
            wrong += ints[k] != expected;
        }
        EXPECT_EQ (wrong, 0u);
    }
}

// The chunk walk: where the reader finds "fmt ", "data" and "smpl" whatever stands around them.
TEST (WaveFile, FindsItsChunksAmongOthers)
{
    using Place = WavWriter::Place;
    // A writer paired with what the reader must report for root key and the first loop.
    struct Case
    {
        const char* name;
        WavWriter writer;
        bool rootKey;
        bool loop;
        std::uint64_t loopStart, loopEnd;
    };

    const auto base = [] (int frames = 9) { return WavWriter().format (1, 16).samples (rampSamples (static_cast<std::size_t> (frames), 1)); };
    std::vector<Case> cases;
    cases.push_back ({ "fmt of 18 bytes", base().formatChunkSize (18), false, false, 0, 0 });
    cases.push_back ({ "fmt of 40 bytes", base().formatChunkSize (40), false, false, 0, 0 });
    cases.push_back ({ "smpl without loops", base().rootKey (72), true, false, 0, 0 });
    // Of two loops only the first, 2 to 7, must be reported.
    cases.push_back ({ "smpl with two loops", base().rootKey (50).loop (2, 7).loop (1, 3), true, true, 2, 7 });
    cases.push_back ({ "inst of size 7 with its pad", base().chunk ("inst", std::vector<std::uint8_t> (7, 1), Place::beforeData), false, false, 0, 0 });
    // Without the pad byte after the 5-byte LIST, the next chunk starts one byte earlier. The
    // reader must find data and smpl in both layouts.
    cases.push_back ({ "odd LIST without pad", base().padOddChunks (false).chunk ("LIST", std::vector<std::uint8_t> (5, 'x'), Place::beforeData).loop (1, 4), true, true, 1, 4 });
    cases.push_back ({ "odd LIST with pad", base().chunk ("LIST", std::vector<std::uint8_t> (5, 'x'), Place::beforeData).loop (1, 4), true, true, 1, 4 });
    cases.push_back ({ "odd JUNK of zeros with pad", base().chunk ("JUNK", std::vector<std::uint8_t> (3, 0), Place::beforeFormat), false, false, 0, 0 });
    cases.push_back ({ "cue before data", base().chunk ("cue ", std::vector<std::uint8_t> (4 + 24, 0), Place::beforeData), false, false, 0, 0 });
    cases.push_back ({ "data before fmt", base().dataBeforeFormat(), false, false, 0, 0 });
    // Nine 8-bit mono samples make an odd-sized data chunk. The smpl after it must be found with
    // or without the pad byte.
    cases.push_back ({ "smpl after padded odd data", WavWriter().format (1, 8).samples (constantSamples (9, 1, 200)).loop (3, 8), true, true, 3, 8 });
    cases.push_back ({ "smpl after unpadded odd data", WavWriter().format (1, 8).padOddChunks (false).samples (constantSamples (9, 1, 200)).loop (3, 8), true, true, 3, 8 });

    TempDir dir;
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto path = dir.file ("chunks.wav");
        c.writer.write (path);
        ZWaveFile reader;
        ASSERT_TRUE (reader.open (path, nullptr, 0));
        EXPECT_EQ (reader.frameCount(), 9u);
        EXPECT_EQ (reader.hasRootKey(), c.rootKey);
        EXPECT_EQ (reader.hasLoop(), c.loop);
        EXPECT_EQ (reader.loopStart(), c.loopStart);
        EXPECT_EQ (reader.loopEnd(), c.loopEnd);

        // The data must be found at its exact offset: a one-byte slip turns the samples into noise.
        const auto ints = readAllInt16 (reader, 9);
        // Expects the ramp value i in 16-bit files. In the 8-bit files the constant 200 gives (200
        // - 128) * 256 = 18432.
        for (std::size_t i = 0; i < 9; ++i)
            EXPECT_EQ (ints[i], c.writer.bits() == 8 ? (200 - 128) * 256 : static_cast<std::int16_t> (i)) << "frame " << i;
    }

    // rootKey is read back only here, for a file whose smpl chunk gives 72.
    const auto path = dir.file ("key.wav");
    base().rootKey (72).write (path);
    ZWaveFile reader;
    ASSERT_TRUE (reader.open (path, nullptr, 0));
    EXPECT_EQ (reader.rootKey(), 72);
}

// Damaged and unsupported files are refused, quickly, without touching memory they do not own, and without
// counting an open file.
TEST (WaveFile, RefusesDamagedAndUnsupportedFiles)
{
    struct Case { const char* name; WavWriter writer; };
    const auto base = [] { return WavWriter().format (2, 16).samples (rampSamples (50, 2)); };
    // Rate -5 is written as an unsigned 32-bit field, which puts it above 2^31. 44 + 3 cuts the
    // file three bytes past the 44-byte header, short of the first 4-byte frame. A RIFF size of 4
    // covers only the form type and no chunks.
    const Case cases[] = {
        { "float format", base().formatTag (3) },
        { "extensible format", base().formatTag (0xfffe) },
        { "no channels", WavWriter().format (0, 16).samples (rampSamples (50, 2)).blockAlign (4) },
        { "no channels, no block size", WavWriter().format (0, 16).samples (rampSamples (50, 2)) },
        { "three channels", WavWriter().format (3, 16).samples (rampSamples (50, 3)) },
        { "12 bits", WavWriter().format (1, 12).samples (rampSamples (50, 1)).blockAlign (2) },
        { "0 bits", WavWriter().format (1, 0).samples (rampSamples (50, 1)).blockAlign (2) },
        { "block size 1 for 16-bit stereo", base().blockAlign (1) },
        { "block size 3 for 16-bit stereo", base().blockAlign (3) },
        { "block size 8 for 16-bit stereo", base().blockAlign (8) },
        { "rate 0", WavWriter().format (2, 16, 0).samples (rampSamples (50, 2)) },
        { "rate above 2^31", WavWriter().format (2, 16, -5).samples (rampSamples (50, 2)) },
        { "fmt shorter than 16 bytes", base().formatChunkSize (12) },
        { "no fmt", base().withoutFormat() },
        { "no data", base().withoutData() },
        { "empty data", WavWriter().format (2, 16) },
        { "data shorter than one frame", base().dataSize (3) },
        { "file cut before the first whole frame", base().truncateTo (44 + 3) },
        { "riff size 4", base().riffSize (4) },
        { "not RIFF", base().truncateTo (3) },
    };

    TempDir dir;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto path = dir.file ("bad.wav");
        c.writer.write (path);
        // Counted before and after, so a refused open must not leave a file counted as open.
        const int before = openSoundFileCount();
        ZWaveFile reader;
        EXPECT_FALSE (reader.open (path, nullptr, 0));
        EXPECT_FALSE (reader.isOpen());
        EXPECT_EQ (openSoundFileCount(), before);

        // Reading after a refused open must return zero frames.
        std::int16_t sink[8] = {};
        reader.seekFrame (0);
        EXPECT_EQ (reader.readInt16 (sink, 4), 0u);
    }

    // A path that does not exist is refused as well.
    ZWaveFile missing;
    EXPECT_FALSE (missing.open (dir.file ("nothing-here.wav"), nullptr, 0));
}

// A file cut short or with a loop that cannot be used still plays: the frames that are there, without the loop.
TEST (WaveFile, PlaysWhatADamagedFileHoldsAndIgnoresAnUnusableLoop)
{
    struct Case { const char* name; WavWriter writer; std::uint64_t frames; bool rootKey; };
    const auto base = [] { return WavWriter().format (2, 16).samples (rampSamples (50, 2)); };
    // A data size past the file is cut to the frames present, 50 here. With the file cut at byte
    // 100, 56 data bytes give 14 whole 4-byte frames. 44 + 42 bytes give 10 frames, and the half
    // frame is dropped. Every loop case still has a smpl chunk, so the root key stays while the
    // loop goes.
    const Case cases[] = {
        { "data size beyond the file", base().dataSize (1000), 50, false },
        { "data size 0xFFFFFFFF", base().dataSize (0xffffffffu), 50, false },
        { "data size -8", base().dataSize (0xfffffff8u), 50, false },
        { "riff size 0xFFFFFFFF, file cut in data", base().riffSize (0xffffffffu).truncateTo (100), 14, false },
        { "file cut inside a frame", base().truncateTo (44 + 4 * 10 + 2), 10, false },
        { "loop start equal to end", base().loop (10, 10), 50, true },
        { "loop end before start", base().loop (20, 10), 50, true },
        { "loop beyond the sound", base().loop (10, 51), 50, true },
        { "loop start negative", base().loop (-5, 10), 50, true },
        { "loop count 0x7FFFFFFF without records", base().rootKey (60).loopCount (0x7fffffff), 50, true },
        { "negative loop count", base().rootKey (60).loopCount (-1), 50, true },
    };

    TempDir dir;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto path = dir.file ("damaged.wav");
        c.writer.write (path);
        const int before = openSoundFileCount();
        ZWaveFile reader;
        ASSERT_TRUE (reader.open (path, nullptr, 0));
        EXPECT_EQ (openSoundFileCount(), before + 1);
        EXPECT_EQ (reader.frameCount(), c.frames);
        EXPECT_EQ (reader.hasRootKey(), c.rootKey);
        EXPECT_FALSE (reader.hasLoop());
        EXPECT_EQ (reader.loopStart(), 0u);
        EXPECT_EQ (reader.loopEnd(), 0u);

        std::uint64_t got = 0;
        // Asks for five frames more than exist. got must count only the real frames, and the extra
        // ten samples must keep the zero fill.
        const auto ints = readAllInt16 (reader, c.frames + 5, &got);
        EXPECT_EQ (got, c.frames);
        for (std::size_t i = 0; i < 2 * (c.frames + 5); ++i)
            ASSERT_EQ (ints[i], i / 2 < c.frames ? static_cast<std::int16_t> (i / 2) : 0) << "sample " << i;
    }
}

// Chunk sizes that would walk backwards or in place, and counts far beyond the chunk: the walk must still end.
TEST (WaveFile, ChunkSizesCannotStallTheWalk)
{
    const auto base = [] { return WavWriter().format (1, 16).samples (rampSamples (8, 1)); };
    struct Case { const char* name; std::vector<std::uint8_t> bytes; bool opens; };
    std::vector<Case> cases;

    auto negativeChunk = base().chunk ("JUNK", { 1, 2, 3, 4 }, WavWriter::Place::beforeFormat).bytes();
    // Overwrites the little-endian size of the JUNK chunk that follows the 12-byte RIFF header and
    // its own 4-byte id, making it -8 when read as signed. Such a file must be refused and the
    // walk must end.
    negativeChunk[16] = 0xf8; negativeChunk[17] = negativeChunk[18] = negativeChunk[19] = 0xff; // JUNK size -8
    cases.push_back ({ "JUNK of size -8", negativeChunk, false });

    // A cue chunk whose 4 bytes claim 0x7FFFFFFF cue points; the file must still open and play.
    auto hugeCue = base().chunk ("cue ", { 0xff, 0xff, 0xff, 0x7f }, WavWriter::Place::beforeData).bytes();
    cases.push_back ({ "cue count 0x7FFFFFFF in 4 bytes", hugeCue, true });

    // A RIFF size far past the end of the file; the walk must stop at the file's real end and
    // still open it.
    auto emptyTail = base().riffSize (0xfffffff0u).bytes();
    cases.push_back ({ "riff size far beyond the file", emptyTail, true });

    TempDir dir;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto path = dir.file ("walk.wav");
        writeFileBytes (path, c.bytes);
        ZWaveFile reader;
        EXPECT_EQ (reader.open (path, nullptr, 0), c.opens);
        if (c.opens)
        {
            // Frame 7 of the 8-frame ramp must read 7, so the data was found at its right offset.
            EXPECT_EQ (readAllInt16 (reader, 8)[7], 7);
        }
    }
}

TEST (WaveFile, ReadsStopAtTheEndOfTheData)
{
    // A "smpl" chunk follows the data: reading past the last frame must not turn its bytes into samples.
    TempDir dir;
    const auto path = dir.file ("tail.wav");
    // Ten stereo 24-bit frames of one value, followed by a smpl chunk.
    WavWriter().format (2, 24).samples (constantSamples (10, 2, 0x123456)).loop (1, 9).write (path);

    ZWaveFile reader;
    ASSERT_TRUE (reader.open (path, nullptr, 0));
    // -7 marks samples the read must leave alone.
    std::vector<float> out (2 * 16, -7.0f);
    reader.seekFrame (6);
    // From frame 6 only 4 frames remain: 8 samples are written and the other 24 keep -7.
    EXPECT_EQ (reader.readFloat (out.data(), 16), 4u);
    for (std::size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ (out[i], i < 8 ? static_cast<float> (0x123456) / 8388608.0f : -7.0f) << i;

    // Seeking past the end gives zero frames.
    reader.seekFrame (50);
    EXPECT_EQ (reader.readFloat (out.data(), 1), 0u);
}

TEST (WaveFile, CloseKeepsTheFormatAndEnsureOpenReopens)
{
    TempDir dir;
    const auto path = dir.file ("life.wav");
    WavWriter().format (1, 16, 22050).samples (rampSamples (20, 1)).rootKey (64).loop (4, 12).write (path);

    ZWaveFile reader;
    // Before any open the reader reports 44100 Hz and two channels.
    EXPECT_EQ (reader.sampleRate(), 44100);
    EXPECT_EQ (reader.channels(), 2);
    const int before = openSoundFileCount();
    ASSERT_TRUE (reader.open (path, nullptr, 0));
    EXPECT_EQ (openSoundFileCount(), before + 1);
    // Closing twice lowers the open count only once.
    reader.close();
    reader.close();
    EXPECT_EQ (openSoundFileCount(), before);
    EXPECT_FALSE (reader.isOpen());

    // After close, the parsed format, loop points and path remain available.
    EXPECT_EQ (reader.sampleRate(), 22050);
    EXPECT_EQ (reader.channels(), 1);
    EXPECT_EQ (reader.frameCount(), 20u);
    EXPECT_EQ (reader.loopStart(), 4u);
    EXPECT_EQ (reader.loopEnd(), 12u);
    EXPECT_EQ (reader.path(), path);

    // A closed reader reads nothing and leaves the sample untouched.
    std::int16_t sample = -1;
    reader.seekFrame (3);
    EXPECT_EQ (reader.readInt16 (&sample, 1), 0u);
    EXPECT_EQ (sample, -1);

    // ensureOpen reopens the stored path; a second call while already open takes no further
    // handle.
    reader.ensureOpen();
    EXPECT_TRUE (reader.isOpen());
    EXPECT_EQ (openSoundFileCount(), before + 1);
    reader.ensureOpen();
    EXPECT_EQ (openSoundFileCount(), before + 1);
    reader.seekFrame (3);
    EXPECT_EQ (reader.readInt16 (&sample, 1), 1u);
    EXPECT_EQ (sample, 3);

    {
        // Each reader holds its own handle, and destroying one releases it.
        ZWaveFile second;
        ASSERT_TRUE (second.open (path, nullptr, 0));
        EXPECT_EQ (openSoundFileCount(), before + 2);
    }
    EXPECT_EQ (openSoundFileCount(), before + 1);
}

TEST (WaveFile, FileNameIsTheLastPathComponent)
{
    TempDir dir;
    const auto path = dir.file ("sub/b.wav");
    WavWriter().samples (rampSamples (2, 1)).write (path);
    ZWaveFile reader;
    // Empty before any open.
    EXPECT_EQ (reader.fileName(), "");
    ASSERT_TRUE (reader.open (path, nullptr, 0));
    EXPECT_EQ (reader.fileName(), "b.wav");
    // fileName follows the path given to open, split on a backslash or a forward slash alike.
    reader.open ("C:\\a\\c.wav", nullptr, 0);
    EXPECT_EQ (reader.fileName(), "c.wav");
    reader.open ("C:/a/d.wav", nullptr, 0);
    EXPECT_EQ (reader.fileName(), "d.wav");
    reader.open ("plain", nullptr, 0);
    EXPECT_EQ (reader.fileName(), "d.wav") << "no separator: the previous answer";
}

// The loading thread and the streaming worker convert at the same time; neither may see the other's samples.
TEST (WaveFile, ConcurrentConversionsStayApart)
{
    TempDir dir;
    const std::size_t frames = 60000;
    const auto pathA = dir.file ("a.wav");
    const auto pathB = dir.file ("b.wav");
    // Two files of constant 24-bit values whose top 16 bits are 1000 and -2000. Any sample taken
    // from the other file shows up as an error.
    WavWriter().format (2, 24).samples (constantSamples (frames, 2, 1000 * 256)).write (pathA);
    WavWriter().format (2, 24).samples (constantSamples (frames, 2, -2000 * 256)).write (pathB);

    std::vector<int> wrong (2, 0);
    // Each thread opens its own reader twenty times and counts every sample that differs from its
    // file's value.
    const auto work = [&] (const std::string& path, std::int16_t expected, int& errors) {
        std::vector<std::int16_t> out (frames * 2);
        for (int round = 0; round < 20; ++round)
        {
            ZWaveFile reader;
            if (! reader.open (path, nullptr, 0)) { ++errors; continue; }
            reader.seekFrame (0);
            reader.readInt16 (out.data(), frames);
            for (auto v : out)
                errors += v != expected;
        }
    };
    // std::ref gives each thread its own error counter, which is read only after both threads
    // join.
    std::thread a (work, pathA, std::int16_t { 1000 }, std::ref (wrong[0]));
    std::thread b (work, pathB, std::int16_t { -2000 }, std::ref (wrong[1]));
    a.join();
    b.join();
    EXPECT_EQ (wrong[0], 0);
    EXPECT_EQ (wrong[1], 0);
}
