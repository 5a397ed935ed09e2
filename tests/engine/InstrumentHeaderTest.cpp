/*
 * Tests the two header readers of ZInstrument on files written byte for byte. readInstrumentHeader
 * returns the accent colour and fills either the name or the vendor, and readZeroTerminatedString
 * reads one bounded, zero-terminated text from a stream. Truncated and malformed inputs check what
 * each reader gives up on and what it leaves untouched.
 */
#include <gtest/gtest.h>

#include "engine/ZInstrument.h"
#include "tests/support/ByteWriter.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZqxWriter.h"

TEST (InstrumentHeader, ReadsNameOrVendorAndAccentColour)
{
    TempDir dir;
    const auto base = [] {
        return ZqxWriter().name ("Grand").vendor ("Acme").instrumentSettings ([] (ZInstrumentSettings& s) { s.accentColour = 0xff336699u; });
    };
    const auto full = base().bytes();
    // Offset of the instrument block: magic 4, version 4, one byte, then "Grand" and "Acme" with
    // their zero bytes (6 and 5), which makes 20.
    const std::size_t blockStart = 4 + 4 + 1 + 6 + 5;

    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::uint32_t colour;
        std::optional<std::string> nameOut; // none: out unchanged
        std::optional<std::string> vendorOut;
    };
    const auto cut = [&] (std::size_t n) { return std::vector<std::uint8_t> (full.begin(), full.begin() + static_cast<std::ptrdiff_t> (n)); };
    // A cut 50 bytes into the block still yields name and vendor but colour 0, while a cut at 104
    // also yields the colour, so the colour is reported as 0 when the file ends before it. A name
    // of 1,023 bytes plus its zero fits; 1,024 bytes do not, and then the vendor that follows is
    // not reached either.
    const Case cases[] = {
        { "whole file", full, 0xff336699u, "Grand", "Acme" },
        { "old version still probed", base().version (1).bytes(), 0xff336699u, "Grand", "Acme" },
        { "file ends inside the block", cut (blockStart + 50), 0, "Grand", "Acme" },
        { "file ends after the colour", cut (blockStart + 104), 0xff336699u, "Grand", "Acme" },
        { "wrong magic", base().magic ("RIFF").bytes(), 0, {}, {} },
        { "file ends inside the name", cut (12), 0, {}, {} },
        { "name without its zero byte", ZqxWriter().name (std::string (1500, 'n')).unterminated (ZqxWriter::Text::name).bytes(), 0, {}, {} },
        { "name of 1,023 bytes", ZqxWriter().name (std::string (1023, 'n')).vendor ("V").bytes(), 0, std::string (1023, 'n'), "V" },
        { "name of 1,024 bytes", ZqxWriter().name (std::string (1024, 'n')).vendor ("V").bytes(), 0, {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto path = dir.file ("h.zqx");
        writeFileBytes (path, c.bytes);
        for (const bool wantVendor : { false, true })
        {
            // A sentinel text: cases with an empty expectation require readInstrumentHeader to
            // leave out as it was.
            std::string out = "unchanged";
            EXPECT_EQ (ZInstrument::readInstrumentHeader (path, out, wantVendor), c.colour);
            const auto& expected = wantVendor ? c.vendorOut : c.nameOut;
            EXPECT_EQ (out, expected.value_or ("unchanged")) << (wantVendor ? "vendor" : "name");
        }
    }

    std::string out = "unchanged";
    EXPECT_EQ (ZInstrument::readInstrumentHeader (dir.file ("missing.zqx"), out, false), 0u);
    EXPECT_EQ (out, "unchanged");
}

TEST (InstrumentHeader, ZeroTerminatedStringsStayWithinTheirSize)
{
    struct Case { std::vector<std::uint8_t> bytes; int maxBytes; std::optional<std::string> expected; std::int64_t positionAfter; };
    const auto bytes = [] (const std::string& s) { return std::vector<std::uint8_t> (s.begin(), s.end()); };
    // maxBytes counts the zero byte, so "abc\0" fits 4 but "abcd" does not. On success the stream
    // sits just past the zero (position 4 for "abc\0def"); on failure it has advanced over what
    // was read, stopping at maxBytes or at the end of the file.
    const Case cases[] = {
        { bytes (std::string ("abc\0def", 7)), 1024, "abc", 4 },
        { bytes (std::string ("\0", 1)), 1024, "", 1 },
        { bytes (std::string ("abc\0", 4)), 4, "abc", 4 },
        { bytes ("abcd"), 4, std::nullopt, 4 },
        { bytes (std::string ("abcd\0", 5)), 4, std::nullopt, 4 },
        { bytes ("abc"), 1024, std::nullopt, 3 },
        { {}, 16, std::nullopt, 0 },
    };
    TempDir dir;
    for (const auto& c : cases)
    {
        const auto path = dir.file ("s.bin");
        writeFileBytes (path, c.bytes);
        auto stream = openFileForReading (path);
        ASSERT_NE (stream, nullptr);
        EXPECT_EQ (ZInstrument::readZeroTerminatedString (*stream, c.maxBytes), c.expected) << c.bytes.size();
        EXPECT_EQ (stream->tell(), c.positionAfter);
    }
}
