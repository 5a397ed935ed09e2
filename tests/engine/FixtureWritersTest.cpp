/*
 * Pins the test fixture writers to exact bytes, so that the loader tests built on them exercise
 * the real formats. An embedded instrument file is checked offset by offset, a WAV header field by
 * field, and a sound file's own record output is compared with what the record writer produces.
 * Offsets are read back with small helpers that copy raw bytes, so text checks include their zero
 * terminators.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "engine/ZWaveFile.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavWriter.h"
#include "tests/support/ZqxWriter.h"

namespace
{
// Copies four bytes rather than casting a pointer, so any offset works regardless of alignment;
// the value comes out in host byte order, and the expected numbers below match it on a
// little-endian host.
std::uint32_t u32At (const std::vector<std::uint8_t>& b, std::size_t at)
{
    std::uint32_t v;
    std::memcpy (&v, b.data() + at, 4);
    return v;
}

// Takes exactly n bytes with embedded zeros kept, so a check against "Test\0" also proves the
// terminator is present.
std::string textAt (const std::vector<std::uint8_t>& b, std::size_t at, std::size_t n)
{
    return std::string (reinterpret_cast<const char*> (b.data() + at), n);
}
} // namespace

// The instrument writer against the file layout, byte offset by byte offset: two embedded zones sharing one
// stereo 16-bit record of three frames.
TEST (FixtureWriters, InstrumentFileLayout)
{
    const auto bytes = ZqxWriter().embedded (true).name ("Test").vendor ("V")
        .group ("G")
        .zone ("a.wav").embeddedSample (EmbeddedRecord::int16 (2, { 1, 2, 3, 4, 5, 6 }))
        .zone ("a.wav").embeddedSample (EmbeddedRecord::int16 (2, { 9, 9, 9, 9, 9, 9 }))
        .bytes();

    // The total follows from the offsets below: the first record's twelve data bytes end at 1250,
    // 608 bytes lead to the second path at 1858, and that path's 6 bytes plus 608 more end the
    // file at 2472.
    ASSERT_EQ (bytes.size(), 2472u);
    EXPECT_EQ (textAt (bytes, 0, 4), "ZQX ");
    EXPECT_EQ (u32At (bytes, 4), 200u);
    EXPECT_EQ (bytes[8], 1);
    EXPECT_EQ (textAt (bytes, 9, 5), std::string ("Test\0", 5));
    EXPECT_EQ (textAt (bytes, 14, 2), std::string ("V\0", 2));
    EXPECT_EQ (u32At (bytes, 16 + 28), 32u) << "saved polyphony of the default instrument block";
    EXPECT_EQ (bytes[608], 0) << "reserved text";
    EXPECT_EQ (u32At (bytes, 609), 0u) << "image size";
    EXPECT_EQ (bytes[613], 0) << "layout";
    EXPECT_EQ (u32At (bytes, 614), 0u) << "string count";
    EXPECT_EQ (u32At (bytes, 618), 1u) << "group count";
    EXPECT_EQ (textAt (bytes, 622, 2), std::string ("G\0", 2));
    EXPECT_EQ (u32At (bytes, 624 + 52), 127u) << "a new group's keyHigh";
    EXPECT_EQ (u32At (bytes, 1204), 2u) << "zone count";
    EXPECT_EQ (textAt (bytes, 1208, 6), std::string ("a.wav\0", 6));
    EXPECT_EQ (u32At (bytes, 1214), 2u) << "bytes per sample";
    EXPECT_EQ (u32At (bytes, 1214 + 4), 44100u);
    EXPECT_EQ (u32At (bytes, 1214 + 8), 2u);
    EXPECT_EQ (u32At (bytes, 1214 + 16), 3u) << "frames";
    // The low byte of the first 16-bit sample, 1, so the sample data begins 24 bytes into the
    // record that starts at 1214.
    EXPECT_EQ (bytes[1238], 1);
    EXPECT_EQ (textAt (bytes, 1858, 6), std::string ("a.wav\0", 6)) << "no record for the repeated path";
}

TEST (FixtureWriters, CanonicalWavHeader)
{
    const auto bytes = WavWriter().format (2, 24, 48000).samples (rampSamples (3, 2)).bytes();
    ASSERT_EQ (bytes.size(), 44u + 18u);
    EXPECT_EQ (textAt (bytes, 0, 4), "RIFF");
    EXPECT_EQ (u32At (bytes, 4), 36u + 18u);
    EXPECT_EQ (textAt (bytes, 8, 8), "WAVEfmt ");
    EXPECT_EQ (u32At (bytes, 16), 16u);
    EXPECT_EQ (u32At (bytes, 20), 1u | (2u << 16));
    EXPECT_EQ (u32At (bytes, 24), 48000u);
    // Byte rate is the sample rate times the block align: 2 channels of 3 bytes make 6 bytes per
    // frame, the same 6 packed below with the 24 bits per sample.
    EXPECT_EQ (u32At (bytes, 28), 48000u * 6);
    EXPECT_EQ (u32At (bytes, 32), 6u | (24u << 16));
    EXPECT_EQ (textAt (bytes, 36, 4), "data");
    EXPECT_EQ (u32At (bytes, 40), 18u);
    const std::vector<std::uint8_t> frames (bytes.begin() + 44, bytes.begin() + 62);
    // rampSamples (3, 2) gives frame i the value i in both channels, each written as a 3-byte
    // little-endian integer.
    EXPECT_EQ (frames, (std::vector<std::uint8_t> { 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 2, 0, 0, 2, 0, 0 }));
}

// A sound written back as a sample record holds its format and exactly its frames, in either width.
TEST (FixtureWriters, SoundFileWritesItselfAsARecord)
{
    TempDir dir;
    const auto path = dir.file ("r.wav");
    WavWriter().format (2, 16, 22050).samples ({ 4096, -4096, 8192, -8192 }).write (path);

    ZWaveFile reader;
    ASSERT_TRUE (reader.open (path, nullptr, 0));
    reader.close();

    std::ostringstream asInt16, asFloat;
    reader.writeRaw (asInt16, 2);
    reader.writeRaw (asFloat, 4);
    // Both writes come after close(), so writeRaw opens the file by itself, and this shows it
    // closes it again.
    EXPECT_FALSE (reader.isOpen()) << "closed again after writing";

    const auto bytesOf = [] (const std::ostringstream& s) { const auto t = s.str(); return std::vector<std::uint8_t> (t.begin(), t.end()); };
    EXPECT_EQ (bytesOf (asInt16), EmbeddedRecord::int16 (2, { 4096, -4096, 8192, -8192 }, 22050).bytes());
    // The float record holds each value divided by 32768: 4096 becomes 0.125 and 8192 becomes
    // 0.25.
    EXPECT_EQ (bytesOf (asFloat), EmbeddedRecord::float32 (2, { 0.125f, -0.125f, 0.25f, -0.25f }, 22050).bytes());
}
