/*
 * Tests the buffered FileStream returned by openFileForReading and the path helpers beside it. The
 * stream tests mix sequential reads of every size, absolute and relative seeks, and reads past the
 * end. They also read zero-terminated strings around size limits and run positional reads on
 * several threads that must not disturb the shared position. Other tests check that paths which
 * are no plain file are refused, and test utf8ToUtf16 and toNativePath on their own. File contents
 * come from patternOf, so a read from the wrong offset shows up as a byte mismatch.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <thread>
#include <vector>

#if ! defined(_WIN32)
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

#include "engine/platform/FileStream.h"
#include "engine/platform/NativePath.h"
#include "tests/support/ByteWriter.h"
#include "tests/support/TempDir.h"

namespace
{
// i × 7 alone repeats every 256 bytes; adding i / 251 shifts each 251-byte run. A read misplaced
// by a multiple of 256 therefore still differs: i = 0 gives 0, while i = 256 gives (1792 + 1) &
// 0xff = 1.
std::vector<std::uint8_t> patternOf (std::size_t n)
{
    std::vector<std::uint8_t> bytes (n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t> ((i * 7 + i / 251) & 0xff);
    return bytes;
}
} // namespace

TEST (FileStream, SequentialReadsSeeksAndTellAcrossTheBuffer)
{
    TempDir dir;
    const auto content = patternOf (200000); // larger than the stream's buffer
    const auto path = dir.file ("data.bin");
    writeFileBytes (path, content);

    auto stream = openFileForReading (path);
    ASSERT_NE (stream, nullptr);
    EXPECT_EQ (stream->size(), 200000);

    // Byte-by-byte, small and large reads in a row must give the file's bytes in order.
    std::vector<std::uint8_t> got;
    // The step sizes add up to exactly 200000, the file's length, so the next read starts at the
    // end.
    const std::size_t steps[] = { 1, 1, 3, 70000, 1, 100000, 29994 };
    for (auto n : steps)
    {
        std::vector<std::uint8_t> part (n);
        ASSERT_EQ (stream->read (part.data(), n), n);
        got.insert (got.end(), part.begin(), part.end());
        EXPECT_EQ (stream->tell(), static_cast<std::int64_t> (got.size()));
    }
    EXPECT_EQ (got, content);

    std::uint8_t byte = 0;
    EXPECT_EQ (stream->read (&byte, 1), 0u) << "reading at the end";

    struct Case { std::int64_t seekTo; std::size_t length; std::size_t expected; };
    // At 199990 only 10 of the 50 bytes remain. Seeking to 250000, past the end, succeeds, but the
    // read there returns nothing.
    const Case cases[] = { { 0, 10, 10 }, { 65535, 2, 2 }, { 131072, 1000, 1000 }, { 199990, 50, 10 }, { 250000, 5, 0 } };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (stream->seek (c.seekTo));
        std::vector<std::uint8_t> part (c.length);
        ASSERT_EQ (stream->read (part.data(), c.length), c.expected) << c.seekTo;
        for (std::size_t i = 0; i < c.expected; ++i)
            ASSERT_EQ (part[i], content[static_cast<std::size_t> (c.seekTo) + i]) << c.seekTo << "+" << i;
    }
    // A negative position is refused.
    EXPECT_FALSE (stream->seek (-1));
}

// The loader's pattern: a few small fields, a jump over a large record, a few fields again, and long runs of byte
// reads; each read gives the file's bytes however much the buffer filled before it.
TEST (FileStream, SmallReadsBetweenJumpsAndLongRunsGiveTheFilesBytes)
{
    TempDir dir;
    const auto content = patternOf (600000);
    const auto path = dir.file ("data.bin");
    writeFileBytes (path, content);
    auto stream = openFileForReading (path);
    ASSERT_NE (stream, nullptr);

    struct Step { std::int64_t jump; std::size_t reads; std::size_t length; };
    // Jumps are relative to the current position, and the negative ones go back over bytes already
    // read. Traced through, the positions stay inside the 600000-byte file, and the last step ends
    // at 438200.
    const Step steps[] = { { 0, 3, 1 },     { 70000, 2, 24 },  { 1, 1, 608 },   { 3, 5000, 1 },  { 200000, 1, 4095 },
                           { -4000, 1, 4097 }, { 0, 30000, 1 }, { 10, 3, 20000 }, { 0, 1, 65535 }, { 0, 1, 70000 },
                           { -70000, 400, 7 } };
    std::size_t wrong = 0;
    for (const auto& step : steps)
    {
        ASSERT_TRUE (stream->seek (stream->tell() + step.jump));
        for (std::size_t r = 0; r < step.reads; ++r)
        {
            const auto at = static_cast<std::size_t> (stream->tell());
            std::vector<std::uint8_t> part (step.length);
            ASSERT_EQ (stream->read (part.data(), step.length), step.length) << at;
            // Mismatches are counted rather than asserted, so a fault shows once instead of
            // thousands of times.
            wrong += ! std::equal (part.begin(), part.end(), content.begin() + static_cast<std::ptrdiff_t> (at));
        }
    }
    EXPECT_EQ (wrong, 0u);
}

// Zero-terminated strings found a buffer at a time: across refills, after small reads, at their size limit and at
// the end of the file.
TEST (FileStream, TerminatedStringsAcrossTheBufferAndAtTheirLimits)
{
    TempDir dir;
    std::vector<std::uint8_t> content;
    // Each string is letters cycling from 'a' to 'z', followed by its zero byte.
    const auto addString = [&] (std::size_t length) {
        for (std::size_t i = 0; i < length; ++i)
            content.push_back (static_cast<std::uint8_t> ('a' + i % 26));
        content.push_back (0);
    };
    addString (5);
    addString (150000); // longer than two buffers
    addString (0);
    addString (1023);   // exactly at a limit of 1,024 with its zero byte
    addString (1024);   // one past it
    content.insert (content.end(), { 'x', 'y' }); // no zero before the end
    const auto path = dir.file ("strings.bin");
    writeFileBytes (path, content);
    auto stream = openFileForReading (path);
    ASSERT_NE (stream, nullptr);

    struct Step { std::size_t maxBytes; bool found; std::size_t length; bool skip; };
    // With a limit of 1 the empty string is still found, since only its zero byte is read. A
    // 1024-letter string under a limit of 1024 is not found: the call returns false after taking
    // the 1024 letters, and the stream stays just past them.
    const Step steps[] = { { 1024, true, 5, false }, { 200000, true, 150000, true }, { 1, true, 0, false },
                           { 1024, true, 1023, false }, { 1024, false, 1024, false } };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.length);
        const auto start = stream->tell();
        std::string text;
        // Passing a null string still advances over the text and discards it.
        EXPECT_EQ (stream->readTerminated (step.skip ? nullptr : &text, step.maxBytes), step.found);
        EXPECT_EQ (text.size(), step.skip ? 0 : step.length);
        EXPECT_TRUE (std::all_of (text.begin(), text.end(), [] (char c) { return c >= 'a' && c <= 'z'; }));
        // The position moves by the text's length, plus one for the zero byte when the string was
        // found.
        EXPECT_EQ (stream->tell(), start + static_cast<std::int64_t> (step.length + (step.found ? 1 : 0)));
    }
    // The last string's zero byte, then the unterminated end.
    std::string rest;
    // The first call finds the zero byte left over from the 1024-letter string and appends
    // nothing. The second call reaches the end of the file without a zero byte and returns false,
    // leaving "xy" in rest.
    EXPECT_TRUE (stream->readTerminated (&rest, 10));
    EXPECT_FALSE (stream->readTerminated (&rest, 10));
    EXPECT_EQ (rest, "xy");
    EXPECT_EQ (stream->tell(), stream->size());
}

TEST (FileStream, PositionalReadsFromSeveralThreadsLeaveTheStreamAlone)
{
    TempDir dir;
    const auto content = patternOf (1 << 16);
    const auto path = dir.file ("data.bin");
    writeFileBytes (path, content);
    auto stream = openFileForReading (path);
    ASSERT_NE (stream, nullptr);
    // The position is moved to 5 first, so the final check can show that readAt never changed it.
    stream->seek (5);

    std::vector<int> mismatches (4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&, t] {
            std::uint8_t part[64];
            for (int round = 0; round < 500; ++round)
            {
                // Offsets are taken modulo 65536 - 64, so every 64-byte read fits inside the file.
                const auto offset = static_cast<std::int64_t> ((round * 131 + t * 977) % (65536 - 64));
                if (stream->readAt (offset, part, 64) != 64
                    || ! std::equal (part, part + 64, content.begin() + offset))
                    ++mismatches[static_cast<std::size_t> (t)];
            }
        });
    for (auto& t : threads)
        t.join();

    EXPECT_EQ (std::accumulate (mismatches.begin(), mismatches.end(), 0), 0);
    EXPECT_EQ (stream->tell(), 5);
}

TEST (FileStream, OpensUtf8PathsAndRefusesWhatIsNoFile)
{
    TempDir dir;
    const auto path = dir.file ("Gr\xc3\xbc\xc3\x9f" "e \xe2\x99\xab/\xc3\xa9t\xc3\xa9.bin");
    writeFileBytes (path, { 1, 2, 3 });
    auto stream = openFileForReading (path);
    ASSERT_NE (stream, nullptr);
    EXPECT_EQ (stream->size(), 3);

    EXPECT_EQ (openFileForReading (dir.file ("missing.bin")), nullptr);
    EXPECT_EQ (openFileForReading (dir.path().string()), nullptr) << "a folder";
    EXPECT_EQ (openFileForReading (""), nullptr);
    // A name with an embedded zero byte is refused rather than opened as the part before that
    // byte.
    EXPECT_EQ (openFileForReading (std::string ("a\0b", 3)), nullptr);
#if defined(_WIN32)
    EXPECT_EQ (openFileForReading ("\\\\.\\NUL"), nullptr) << "a device";
#else
    EXPECT_EQ (openFileForReading ("/dev/zero"), nullptr) << "a device";
#endif

    // After close, both kinds of read return nothing.
    stream->close();
    std::uint8_t byte;
    EXPECT_EQ (stream->read (&byte, 1), 0u);
    EXPECT_EQ (stream->readAt (0, &byte, 1), 0u);
}

#if ! defined(_WIN32)
// Opening a FIFO for reading waits for a writer. The open must neither wait nor even take the FIFO: while it
// runs, this thread opens the FIFO for writing without waiting, which succeeds only when a reader holds it (and
// then releases a reader that waits).
TEST (FileStream, RefusesAFifoWithoutWaitingForAWriter)
{
    TempDir dir;
    const auto fifo = dir.file ("sample.wav");
    ASSERT_EQ (::mkfifo (fifo.c_str(), 0600), 0);

    std::atomic<bool> done { false };
    // refused is written by the reader thread, and join makes that write visible before the check.
    bool refused = false;
    std::thread reader ([&] {
        refused = openFileForReading (fifo) == nullptr;
        done = true;
    });

    bool readerHeldTheFifo = false;
    // The polling runs only while the reader thread's open is in progress; done ends it.
    while (! done)
    {
        const int fd = ::open (fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
        {
            readerHeldTheFifo = true;
            ::close (fd);
        }
        std::this_thread::yield();
    }
    reader.join();
    EXPECT_TRUE (refused);
    EXPECT_FALSE (readerHeldTheFifo);
}
#endif

TEST (FileStream, Utf8ToUtf16)
{
    struct Case { std::string utf8; std::u16string utf16; bool valid; };
    const Case cases[] = {
        { "abc", u"abc", true },
        { "\xc3\xa9", u"\u00e9", true },
        { "\xe2\x99\xab", u"\u266b", true },
        { "\xf0\x9f\x8e\xb9", u"\U0001F3B9", true },
        { "\xc3", u"", false },           // cut inside a sequence
        { "\xc0\x80", u"", false },       // overlong
        { "\xed\xa0\x80", u"", false },   // surrogate
        { "\x80", u"", false },           // stray continuation byte
    };
    for (const auto& c : cases)
    {
        std::u16string out;
        // The output is compared only for valid input; for invalid input just the return value is
        // checked.
        EXPECT_EQ (utf8ToUtf16 (c.utf8, out), c.valid) << c.utf8;
        if (c.valid)
        {
            EXPECT_EQ (out, c.utf16) << c.utf8;
        }
    }
}

TEST (NativePath, BothSeparatorsBecomeNative)
{
    // The expected path is built from nativePathSeparator, so the test holds on every platform.
    const std::string expected = std::string ("C:") + nativePathSeparator + "lib" + nativePathSeparator + "a.wav";
    EXPECT_EQ (toNativePath ("C:\\lib/a.wav"), expected);
    EXPECT_EQ (toNativePath ("C:/lib\\a.wav"), expected);
    // An empty path stays empty.
    EXPECT_EQ (toNativePath (""), "");
}
