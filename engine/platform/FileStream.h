#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// Which file, in which version: a file replaced (renamed over, or written anew) while it was closed has another
// identity. Equal identities mean the same file, unchanged as far as the system can tell.
struct FileIdentity
{
    std::uint64_t device = 0;
    std::uint64_t file = 0;    // the file's number on its device
    std::int64_t size = 0;
    std::int64_t modified = 0; // last write, in the system's finest unit

    auto operator<=> (const FileIdentity&) const = default;
};

// A file opened for reading by its UTF-8 path, with 64-bit positions. Sequential reads go through a small buffer
// (the loader reads strings byte by byte) that fills a little after a jump and more the longer reading goes on from
// where it stopped, so that a few fields between large skips do not read ahead what is skipped; readAt reads at an
// absolute position without moving the stream and may be called from several threads at once.
class FileStream
{
public:
    ~FileStream();

    FileStream (const FileStream&) = delete;
    FileStream& operator= (const FileStream&) = delete;

    // Reads up to numBytes at the stream position and advances it; returns the bytes read (fewer at the end).
    std::size_t read (void* destination, std::size_t numBytes);

    // Reads up to and past a zero byte among the next maxBytes bytes, appending the bytes before it to text (when
    // given); false when there is none before the end or within maxBytes (the bytes read stay appended, and the
    // stream stands after them).
    bool readTerminated (std::string* text, std::size_t maxBytes);

    // Moves the stream to an absolute position; false for a negative one. A position past the end is allowed
    // (reads there return nothing).
    bool seek (std::int64_t position);

    std::int64_t tell() const noexcept { return position; }
    std::int64_t size() const noexcept { return fileSize; }
    std::int64_t bytesLeft() const noexcept { return position < fileSize ? fileSize - position : 0; }

    // Reads up to numBytes at an absolute position, leaving the stream position alone.
    std::size_t readAt (std::int64_t offset, void* destination, std::size_t numBytes) const;

    void close();
    bool isOpen() const noexcept { return handle >= 0; }

    // The open file's identity as it stands now; empty for a closed stream.
    FileIdentity identity() const;

private:
    friend std::unique_ptr<FileStream> openFileForReading (const std::string& utf8Path);

    explicit FileStream (int openHandle);
    // Refills the buffer at the stream position, with at least wanted bytes where the file has them and the buffer
    // holds them; false at the end.
    bool fillBuffer (std::size_t wanted);

    static constexpr std::size_t bufferSize = 65536;
    static constexpr std::size_t firstFillSize = 4096;

    int handle = -1;
    std::int64_t fileSize = 0;
    std::int64_t position = 0;
    std::int64_t bufferStart = 0; // file position of buffer[0]
    std::size_t bufferFill = 0;
    std::size_t fillSize = firstFillSize; // what the next fill reads when it goes on from the buffer's end
    std::unique_ptr<std::uint8_t[]> buffer;
#if defined(_WIN32)
    mutable std::mutex positionalLock; // the runtime has no positional read
#endif
};

// Opens a file for binary reading by its UTF-8 path; null when it cannot be opened or is not a regular file.
std::unique_ptr<FileStream> openFileForReading (const std::string& utf8Path);

// UTF-8 to UTF-16, as the Windows runtime wants paths; false for malformed UTF-8.
bool utf8ToUtf16 (const std::string& utf8, std::u16string& utf16);
