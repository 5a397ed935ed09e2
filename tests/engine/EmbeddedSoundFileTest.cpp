/*
 * Tests ZEmbeddedSoundFile, which reads a sample record stored at an offset inside a larger file.
 * Each test builds a Container: filler bytes, the record, more filler. It opens the reader on the
 * container's stream at the record's offset, then seeks by frame and reads frames as 16-bit
 * integers or as floats. The tests cover conversion both ways, clamping of out-of-range and
 * non-finite floats, long reads and reads that stop at the record's end. They also check the
 * reported stored size and the refusal of records whose header fields or position cannot be right.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "engine/ZEmbeddedSoundFile.h"
#include "engine/platform/FileStream.h"
#include "tests/support/ByteWriter.h"
#include "tests/support/EmbeddedRecord.h"
#include "tests/support/TempDir.h"

namespace
{
// A container file holding some leading bytes, the record and some trailing bytes.
struct Container
{
    // The lead bytes come before the record, so offset equals lead, and the reader must skip
    // exactly that many bytes to find its header.
    explicit Container (const EmbeddedRecord& record, std::size_t lead = 13, std::size_t trail = 7)
        : offset (lead)
    {
        std::vector<std::uint8_t> bytes (lead, 0xaa);
        const auto r = record.bytes();
        bytes.insert (bytes.end(), r.begin(), r.end());
        bytes.insert (bytes.end(), trail, 0x55);
        writeFileBytes (dir.file ("container.zqx"), bytes);
        stream = openFileForReading (dir.file ("container.zqx"));
    }

    // Members are destroyed in reverse order, so stream is closed before dir is destroyed.
    TempDir dir;
    std::uint64_t offset;
    std::unique_ptr<FileStream> stream;
};
} // namespace

TEST (EmbeddedSoundFile, ReadsBothRecordKindsIntoBothWidths)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        EmbeddedRecord record;
        std::vector<std::int16_t> asInt16;
        std::vector<float> asFloat;
    };
    // Integers become floats by dividing by 32768, so -1 gives -1/32768. Floats become integers by
    // multiplying by 32768 and clamping to the 16-bit range: 0.25 gives 8192, 2.0 gives 32767 and
    // -3.0 gives -32768. As floats, stored values beyond ±1 come back clamped to ±1. NaN reads as
    // 0, and infinities read as the matching limit.
    const Case cases[] = {
        { "int16 mono", EmbeddedRecord::int16 (1, { -32768, -1, 0, 4096, 32767 }),
          { -32768, -1, 0, 4096, 32767 }, { -1.0f, -1.0f / 32768, 0.0f, 0.125f, 32767.0f / 32768 } },
        { "int16 stereo", EmbeddedRecord::int16 (2, { 1, 2, 3, 4 }), { 1, 2, 3, 4 },
          { 1.0f / 32768, 2.0f / 32768, 3.0f / 32768, 4.0f / 32768 } },
        { "float mono", EmbeddedRecord::float32 (1, { -1.0f, 0.25f, 0.375f, 2.0f, -3.0f }),
          { -32768, 8192, 12288, 32767, -32768 }, { -1.0f, 0.25f, 0.375f, 1.0f, -1.0f } },
        { "float beyond numbers", EmbeddedRecord::float32 (1, { nan, inf, -inf, std::numeric_limits<float>::max() }),
          { 0, 32767, -32768, 32767 }, { 0.0f, 1.0f, -1.0f, 1.0f } },
        { "float stereo", EmbeddedRecord::float32 (2, { 0.125f, -0.125f, 0.5f, -0.5f }), { 4096, -4096, 16384, -16384 },
          { 0.125f, -0.125f, 0.5f, -0.5f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Container container (c.record);
        ZEmbeddedSoundFile reader;
        ASSERT_TRUE (reader.open ("ignored", container.stream.get(), container.offset));
        const auto frames = c.record.frames();
        EXPECT_EQ (reader.frameCount(), frames);
        EXPECT_EQ (reader.channels(), c.record.channels);
        EXPECT_EQ (reader.sampleRate(), 44100);
        EXPECT_EQ (reader.bytesPerSample(), c.record.bytesPerSample);

        // Two spare slots filled with 99 show that asking for one frame too many writes nothing
        // past the record's last frame.
        std::vector<std::int16_t> ints (c.asInt16.size() + 2, 99);
        reader.seekFrame (0);
        EXPECT_EQ (reader.readInt16 (ints.data(), frames + 1), frames) << "reads stop at the record's end";
        EXPECT_TRUE (std::equal (c.asInt16.begin(), c.asInt16.end(), ints.begin()));
        EXPECT_EQ (ints[c.asInt16.size()], 99);

        std::vector<float> floats (c.asFloat.size(), 9.0f);
        reader.seekFrame (0);
        EXPECT_EQ (reader.readFloat (floats.data(), frames), frames);
        EXPECT_EQ (floats, c.asFloat);

        // Positioned reads: the last frame alone.
        const auto ch = static_cast<std::size_t> (c.record.channels);
        std::vector<float> last (ch);
        reader.seekFrame (frames - 1);
        EXPECT_EQ (reader.readFloat (last.data(), 1), 1u);
        // The single frame read at frames - 1 must match the last channel-count values of the
        // whole-record read.
        EXPECT_TRUE (std::equal (last.begin(), last.end(), c.asFloat.end() - static_cast<std::ptrdiff_t> (ch)));
    }
}

TEST (EmbeddedSoundFile, LongInt16RecordConvertsToFloatAcrossChunks)
{
    // The samples run from -5000 to 4999, 2500 frames' worth on either side of zero, spread over
    // 5000 stereo frames.
    std::vector<std::int16_t> samples (2 * 5000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t> (i - 5000);
    Container container (EmbeddedRecord::int16 (2, samples));
    ZEmbeddedSoundFile reader;
    ASSERT_TRUE (reader.open ({}, container.stream.get(), container.offset));
    std::vector<float> out (samples.size());
    reader.seekFrame (0);
    ASSERT_EQ (reader.readFloat (out.data(), 5000), 5000u);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < samples.size(); ++i)
        wrong += out[i] != static_cast<float> (samples[i]) / 32768.0f;
    EXPECT_EQ (wrong, 0u);
    // The stored size is 24 bytes plus the sample data: 5000 frames × 2 channels × 2 bytes =
    // 20000, so 20024.
    EXPECT_EQ (reader.storedSize(), 24u + 5000u * 4u);
}

// Long reads run in pieces (and 16-bit samples widen inside the destination): every frame from the position on
// arrives exact, and the frames beyond the record's end keep what the destination held.
TEST (EmbeddedSoundFile, LongRecordsReadAsFloatsExactlyToTheirEnd)
{
    constexpr std::uint64_t frames = 40000, from = 1000;
    std::vector<std::int16_t> ints (2 * frames);
    std::vector<float> floats (2 * frames);
    for (std::size_t i = 0; i < ints.size(); ++i)
    {
        // i × 31 mod 65536, shifted down by 32768, spreads the integers over the whole 16-bit
        // range. Dividing by 40000 keeps every float inside ±0.82, so no float value is clamped.
        ints[i] = static_cast<std::int16_t> (static_cast<int> (i * 31 % 65536) - 32768);
        floats[i] = static_cast<float> (ints[i]) / 40000.0f;
    }

    for (const bool int16Record : { true, false })
    {
        SCOPED_TRACE (int16Record ? "int16 record" : "float record");
        Container container (int16Record ? EmbeddedRecord::int16 (2, ints) : EmbeddedRecord::float32 (2, floats));
        ZEmbeddedSoundFile reader;
        ASSERT_TRUE (reader.open ({}, container.stream.get(), container.offset));

        std::vector<float> out (2 * frames + 6, 9.0f);
        reader.seekFrame (from);
        // Starting at frame 1000 and asking for all 40000 frames returns only the 39000 frames
        // that remain.
        ASSERT_EQ (reader.readFloat (out.data(), frames), frames - from);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < 2 * (frames - from); ++i)
        {
            const auto stored = 2 * from + i;
            wrong += out[i] != (int16Record ? static_cast<float> (ints[stored]) / 32768.0f : floats[stored]);
        }
        EXPECT_EQ (wrong, 0u);
        // The six spare floats and every slot past the 78000 written values must still hold 9.
        EXPECT_TRUE (std::all_of (out.begin() + 2 * (frames - from), out.end(), [] (float v) { return v == 9.0f; }));
    }
}

TEST (EmbeddedSoundFile, StoredSizeOfAStereoInt16Record)
{
    Container container (EmbeddedRecord::int16 (2, std::vector<std::int16_t> (2000, 1)));
    ZEmbeddedSoundFile reader;
    ASSERT_TRUE (reader.open ({}, container.stream.get(), container.offset));
    // 2000 samples at 2 bytes each is 4000 bytes, plus 24 gives 4024.
    EXPECT_EQ (reader.storedSize(), 4024u);
    EXPECT_FALSE (reader.hasLoop());
    EXPECT_FALSE (reader.hasRootKey());
}

TEST (EmbeddedSoundFile, RefusesDamagedRecords)
{
    // Twenty stereo samples make 10 frames, so a frame count of 11 claims one frame more than the
    // record holds.
    const auto good = [] { return EmbeddedRecord::int16 (2, std::vector<std::int16_t> (20, 3)); };
    struct Case { const char* name; EmbeddedRecord record; };
    std::vector<Case> cases;
    auto r = good(); r.bytesPerSample = 3; cases.push_back ({ "3 bytes per sample", r });
    r = good(); r.bytesPerSample = 0; cases.push_back ({ "0 bytes per sample", r });
    r = good(); r.channels = 0; cases.push_back ({ "no channels", r });
    r = good(); r.channels = 3; cases.push_back ({ "three channels", r });
    r = good(); r.channels = -1; cases.push_back ({ "negative channels", r });
    r = good(); r.sampleRate = 0; cases.push_back ({ "rate 0", r });
    r = good(); r.sampleRate = -1; cases.push_back ({ "negative rate", r });
    r = good(); r.framesField = 0; cases.push_back ({ "no frames", r });
    r = good(); r.framesField = 11; cases.push_back ({ "one frame more than stored", r });
    // 2^62 frames × 4 bytes per frame is 2^64, which wraps to 0 in 64-bit arithmetic; the reader
    // must still refuse this count.
    r = good(); r.framesField = std::uint64_t { 1 } << 62; cases.push_back ({ "2^62 frames", r });
    r = good(); r.framesField = ~std::uint64_t { 0 }; cases.push_back ({ "2^64-1 frames", r });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // No trailing filler, so a frame count that claims more data cannot be satisfied by bytes
        // that happen to follow the record.
        Container container (c.record, 5, 0);
        ZEmbeddedSoundFile reader;
        EXPECT_FALSE (reader.open ({}, container.stream.get(), container.offset));
        EXPECT_FALSE (reader.isOpen());
        std::int16_t sink[4] = {};
        reader.seekFrame (0);
        // After a refused open, a read returns no frames and writes no frames.
        EXPECT_EQ (reader.readInt16 (sink, 2), 0u);
    }

    Container container (good());
    ZEmbeddedSoundFile reader;
    EXPECT_FALSE (reader.open ({}, nullptr, 0)) << "no container";
    // Only 10 bytes remain from this offset to the end of the stream.
    EXPECT_FALSE (reader.open ({}, container.stream.get(), container.stream->size() - 10)) << "header cut off";
    EXPECT_FALSE (reader.open ({}, container.stream.get(), container.stream->size() + 100)) << "offset past the end";
}
