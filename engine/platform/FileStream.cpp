/*
 * Reads regular files through a native descriptor. openFileForReading checks the path, opens it
 * with platform code that refuses anything but a regular file, and wraps the descriptor in a
 * FileStream that records the size. read and readTerminated serve sequential reads from a 64 KiB
 * buffer that fillBuffer refills through readAt, and reads of a buffer's size or more bypass it.
 * readAt reads at an offset without moving the stream position: pread elsewhere, a seek and read
 * under positionalLock on Windows. seek only stores a number, so the file is touched at the next
 * read.
 */
#include "engine/platform/FileStream.h"

#include <algorithm>
#include <cstring>

#if defined(_WIN32)
 #include <fcntl.h>
 #include <io.h>
 #include <share.h>
 #include <sys/stat.h>

 #include "engine/platform/WindowsHeader.h"
#else
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
#if defined(_WIN32)
// Only a regular file is opened: a pipe or a device could block the open or the reads for good.
int openNative (const std::string& utf8Path)
{
    std::u16string wide;
    // The wide Windows calls need UTF-16, so malformed UTF-8 fails the open.
    if (! utf8ToUtf16 (utf8Path, wide))
        return -1;
    const auto* widePath = reinterpret_cast<const wchar_t*> (wide.c_str());
    struct _stat64 info;
    if (_wstat64 (widePath, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG)
        return -1;
    int fd = -1;
    // _SH_DENYNO lets other handles keep reading and writing the file while it is open.
    if (_wsopen_s (&fd, widePath, _O_RDONLY | _O_BINARY, _SH_DENYNO, 0) != 0)
        return -1;
    return fd;
}

std::int64_t regularFileSize (int fd)
{
    struct _stat64 info;
    if (_fstat64 (fd, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG)
        return -1;
    return info.st_size;
}

void closeNative (int fd) { _close (fd); }

FileIdentity identityOf (int fd)
{
    BY_HANDLE_FILE_INFORMATION info {};
    // GetFileInformationByHandle needs the Win32 handle behind the runtime descriptor.
    const auto file = reinterpret_cast<HANDLE> (_get_osfhandle (fd));
    if (file == INVALID_HANDLE_VALUE || ! GetFileInformationByHandle (file, &info))
        return {};
    // join puts high above low, so high 1 and low 2 give 0x100000002.
    const auto join = [] (DWORD high, DWORD low) { return (std::uint64_t { high } << 32) | low; };
    // The volume serial number and file index stand in for device and inode. The last-write
    // FILETIME counts 100-nanosecond intervals.
    return { info.dwVolumeSerialNumber, join (info.nFileIndexHigh, info.nFileIndexLow),
             static_cast<std::int64_t> (join (info.nFileSizeHigh, info.nFileSizeLow)),
             static_cast<std::int64_t> (join (info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)) };
}
#else
// Only a regular file is opened: opening a FIFO waits for a writer, and a device may never deliver. The path is
// checked first, and the open itself does not wait, in case the path changes in between (fstat then refuses it).
int openNative (const std::string& utf8Path)
{
    struct stat info;
    if (::stat (utf8Path.c_str(), &info) != 0 || ! S_ISREG (info.st_mode))
        return -1;

    // O_NONBLOCK keeps the open from waiting on a FIFO that appeared after the stat. O_NOCTTY
    // keeps a terminal from becoming the controlling one.
    const int fd = ::open (utf8Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd >= 0)
        ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::int64_t regularFileSize (int fd)
{
    struct stat info;
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
        return -1;
    return static_cast<std::int64_t> (info.st_size);
}

void closeNative (int fd) { ::close (fd); }

FileIdentity identityOf (int fd)
{
    struct stat info;
    if (::fstat (fd, &info) != 0)
        return {};
    // The modification time is folded into nanoseconds, so 5 s and 250 ns give 5000000250.
    return { static_cast<std::uint64_t> (info.st_dev), static_cast<std::uint64_t> (info.st_ino),
             static_cast<std::int64_t> (info.st_size),
             static_cast<std::int64_t> (info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec };
}
#endif
} // namespace

FileStream::FileStream (int openHandle)
    : handle (openHandle), buffer (std::make_unique_for_overwrite<std::uint8_t[]> (bufferSize))
{
    // A size of −1 marks a descriptor that is not a regular file. openFileForReading drops such a
    // stream, and its destructor closes the descriptor.
    fileSize = regularFileSize (handle);
}

FileStream::~FileStream()
{
    close();
}

void FileStream::close()
{
    if (handle >= 0)
        closeNative (handle);
    // Resetting the handle makes the destructor's close after an explicit close do nothing.
    handle = -1;
    bufferFill = 0;
}

FileIdentity FileStream::identity() const
{
    return handle >= 0 ? identityOf (handle) : FileIdentity {};
}

std::size_t FileStream::readAt (std::int64_t offset, void* destination, std::size_t numBytes) const
{
    if (handle < 0 || offset < 0)
        return 0;

    auto* out = static_cast<std::uint8_t*> (destination);
    std::size_t done = 0;
#if defined(_WIN32)
    // The seek and read share the descriptor's file offset. Without the lock, concurrent readAt
    // calls could read at each other's offsets.
    std::lock_guard<std::mutex> guard (positionalLock);
    if (_lseeki64 (handle, offset, SEEK_SET) < 0)
        return 0;
#endif
    while (done < numBytes)
    {
        // Each call is capped at 1 GiB so the count fits the unsigned int that _read takes.
        const auto chunk = static_cast<unsigned int> (std::min<std::size_t> (numBytes - done, 1u << 30));
#if defined(_WIN32)
        const auto got = _read (handle, out + done, chunk);
#else
        const auto got = ::pread (handle, out + done, chunk, static_cast<off_t> (offset) + static_cast<off_t> (done));
#endif
        // Zero means end of file and negative means an error. Either way the bytes read so far are
        // returned.
        if (got <= 0)
            break;
        done += static_cast<std::size_t> (got);
    }
    return done;
}

std::size_t FileStream::read (void* destination, std::size_t numBytes)
{
    if (handle < 0)
        return 0;

    auto* out = static_cast<std::uint8_t*> (destination);
    std::size_t done = 0;

    while (done < numBytes)
    {
        // inBuffer is negative after a seek to before the buffer, and at least bufferFill after a
        // seek past it or at the buffer's end.
        const auto inBuffer = position - bufferStart;
        if (inBuffer >= 0 && static_cast<std::size_t> (inBuffer) < bufferFill)
        {
            const auto offset = static_cast<std::size_t> (inBuffer);
            const auto n = std::min (numBytes - done, bufferFill - offset);
            std::memcpy (out + done, buffer.get() + offset, n);
            done += n;
            position += static_cast<std::int64_t> (n);
            continue;
        }

        const auto wanted = numBytes - done;
        // If 100000 bytes remain, they are read directly rather than copied through the 65536-byte
        // buffer. readAt already reads all the file has, so nothing is left to loop for.
        if (wanted >= bufferSize)
        {
            // Large reads go straight to the destination.
            const auto got = readAt (position, out + done, wanted);
            done += got;
            position += static_cast<std::int64_t> (got);
            break;
        }

        // false means end of file or a read error, and done holds the partial count.
        if (! fillBuffer (wanted))
            break;
    }
    return done;
}

bool FileStream::fillBuffer (std::size_t wanted)
{
    // Reading counts as continuing only when the position sits exactly at the buffer's end. Fill
    // sizes then double up to 65536, and a jump resets them to 4096. A fresh stream at 0 counts as
    // continuing, so its first fill is 8192.
    const bool continuing = position == bufferStart + static_cast<std::int64_t> (bufferFill);
    fillSize = continuing ? std::min (bufferSize, 2 * fillSize) : firstFillSize;
    bufferStart = position;
    // The fill reads whichever is larger, the planned size or wanted, capped at the buffer. After
    // a jump, wanted 20000 reads 20000 rather than 4096.
    bufferFill = readAt (position, buffer.get(), std::min (bufferSize, std::max (fillSize, wanted)));
    return bufferFill > 0;
}

// The terminator is looked for in the buffer a whole fill at a time.
bool FileStream::readTerminated (std::string* text, std::size_t maxBytes)
{
    if (handle < 0)
        return false;

    std::size_t scanned = 0;
    // A maxBytes of 0 returns false at once. The zero byte must lie among the next maxBytes bytes.
    while (scanned < maxBytes)
    {
        const auto inBuffer = position - bufferStart;
        if (inBuffer < 0 || static_cast<std::size_t> (inBuffer) >= bufferFill)
        {
            // Asking for the rest of the limit lets one fill cover it, up to the buffer size.
            if (! fillBuffer (maxBytes - scanned))
                return false;
            continue;
        }

        const auto* from = buffer.get() + inBuffer;
        const auto n = std::min (maxBytes - scanned, bufferFill - static_cast<std::size_t> (inBuffer));
        const auto* zero = static_cast<const std::uint8_t*> (std::memchr (from, 0, n));
        const auto taken = zero != nullptr ? static_cast<std::size_t> (zero - from) : n;
        if (text != nullptr)
            text->append (reinterpret_cast<const char*> (from), taken);
        scanned += taken;
        position += static_cast<std::int64_t> (taken);
        // For bytes "ab\0c" at position 0, "ab" is appended and the position ends at 3, past the
        // zero, which is not appended.
        if (zero != nullptr)
        {
            ++position;
            return true;
        }
    }
    return false;
}

bool FileStream::seek (std::int64_t newPosition)
{
    if (handle < 0 || newPosition < 0)
        return false;
    // The buffer is kept, so a later read inside it is served without touching the file.
    position = newPosition;
    return true;
}

std::unique_ptr<FileStream> openFileForReading (const std::string& utf8Path)
{
    // An embedded NUL would cut the path short at the C API, so such a path is refused.
    if (utf8Path.empty() || utf8Path.find ('\0') != std::string::npos)
        return nullptr;

    const int fd = openNative (utf8Path);
    if (fd < 0)
        return nullptr;

    // The constructor is private, so std::make_unique cannot reach it; the friend function uses
    // new directly.
    std::unique_ptr<FileStream> stream (new FileStream (fd));
    // fstat refusing the descriptor, for example when the path changed after the stat, gives −1
    // here. The stream's destructor then closes the descriptor.
    if (stream->fileSize < 0)
        return nullptr;
    return stream;
}

bool utf8ToUtf16 (const std::string& utf8, std::u16string& utf16)
{
    utf16.clear();
    std::size_t i = 0;
    const auto byteAt = [&] (std::size_t k) { return static_cast<std::uint8_t> (utf8[k]); };

    while (i < utf8.size())
    {
        const auto lead = byteAt (i);
        std::uint32_t code = 0;
        std::size_t extra = 0;
        std::uint32_t minimum = 0;

        // Lead bytes are 0xxxxxxx for one byte, 110xxxxx for two, 1110xxxx for three and 11110xxx
        // for four. Continuation bytes and 0xF8 and above are refused as leads.
        if (lead < 0x80)             { code = lead; }
        else if ((lead >> 5) == 0x6) { code = lead & 0x1fu; extra = 1; minimum = 0x80; }
        else if ((lead >> 4) == 0xe) { code = lead & 0x0fu; extra = 2; minimum = 0x800; }
        else if ((lead >> 3) == 0x1e) { code = lead & 0x07u; extra = 3; minimum = 0x10000; }
        else return false;

        // Every continuation byte must lie inside the string. For a 2-byte string starting with a
        // three-byte lead, 0 + 2 >= 2 refuses it.
        if (i + extra >= utf8.size())
            return false;

        for (std::size_t k = 1; k <= extra; ++k)
        {
            const auto next = byteAt (i + k);
            if ((next >> 6) != 0x2)
                return false;
            code = (code << 6) | (next & 0x3fu);
        }

        // minimum refuses overlong forms: C0 80 decodes to 0, which is below 0x80. Surrogate code
        // points and values beyond U+10FFFF are refused too.
        if (code < minimum || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;

        if (code >= 0x10000)
        {
            code -= 0x10000;
            // U+1F600 minus 0x10000 is 0xF600, giving the pair 0xD83D and 0xDE00.
            utf16.push_back (static_cast<char16_t> (0xd800 + (code >> 10)));
            utf16.push_back (static_cast<char16_t> (0xdc00 + (code & 0x3ffu)));
        }
        else
        {
            utf16.push_back (static_cast<char16_t> (code));
        }
        i += extra + 1;
    }
    return true;
}
