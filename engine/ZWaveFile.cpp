#include "engine/ZWaveFile.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <type_traits>
#include <vector>

#include "engine/WaveSampleConversion.h"
#include "engine/platform/FileStream.h"

namespace
{
std::atomic<int> openWaveFiles { 0 };

// One conversion buffer per thread: the loading thread and the streaming worker convert at the same time.
std::uint8_t* conversionScratch()
{
    thread_local std::vector<std::uint8_t> scratch;
    if (scratch.empty())
        scratch.resize (ZWaveFile::pieceBytes);
    return scratch.data();
}

std::uint32_t le32 (const std::uint8_t* p) noexcept
{
    return std::uint32_t { p[0] } | (std::uint32_t { p[1] } << 8) | (std::uint32_t { p[2] } << 16) | (std::uint32_t { p[3] } << 24);
}

std::uint16_t le16 (const std::uint8_t* p) noexcept
{
    return static_cast<std::uint16_t> (p[0] | (p[1] << 8));
}

bool isChunkId (const std::uint8_t* p, const char* id) noexcept
{
    return std::memcmp (p, id, 4) == 0;
}

bool looksLikeChunkId (const std::uint8_t* p) noexcept
{
    return std::all_of (p, p + 4, [] (std::uint8_t c) { return c >= 0x20 && c <= 0x7e; });
}
} // namespace

int openSoundFileCount() noexcept
{
    return openWaveFiles.load();
}

ZWaveFile::ZWaveFile() = default;

ZWaveFile::~ZWaveFile()
{
    close();
}

bool ZWaveFile::open (const std::string& path, FileStream*, std::uint64_t)
{
    close();
    filePath = path;
    file = openFileForReading (path);
    if (file == nullptr)
        return false;

    const auto parsed = parseHeader();
    if (! parsed)
    {
        file.reset();
        return false;
    }
    header = *parsed;
    identity = file->identity();

    file->seek (header.dataOffset);
    currentFrame = 0;
    fileOpen = true;
    ++openWaveFiles;
    return true;
}

// The chunk walk. Every size is an unsigned 32-bit count of bytes that must lie inside both the RIFF chunk and the
// file, so each step moves forward and the walk ends at the end of the file. The format must be PCM with one or
// two channels of 8, 16, 24 or 32 bits and a block size that agrees with it; "data" must hold at least one frame
// within the file.
std::optional<ZWaveFile::Header> ZWaveFile::parseHeader()
{
    Header h;
    std::uint8_t riff[12];
    if (file->read (riff, 12) != 12 || ! isChunkId (riff, "RIFF") || ! isChunkId (riff + 8, "WAVE"))
        return std::nullopt;
    h.riffSize = le32 (riff + 4);

    const auto fileLength = static_cast<std::uint64_t> (file->size());
    const auto end = std::min<std::uint64_t> (h.riffSize + 8, fileLength);
    bool haveFormat = false, haveData = false;
    std::uint64_t dataBytes = 0;
    std::uint64_t p = 12;

    while (p + 8 <= end)
    {
        std::uint8_t chunk[8];
        file->seek (static_cast<std::int64_t> (p));
        if (file->read (chunk, 8) != 8)
            break;

        const std::uint64_t size = le32 (chunk + 4);
        const std::uint64_t body = p + 8;
        const std::uint64_t available = body + size <= fileLength ? size : fileLength - body;

        if (isChunkId (chunk, "fmt "))
        {
            std::uint8_t fmt[16];
            if (size < 16 || file->read (fmt, 16) != 16)
                return std::nullopt;
            const auto tag = le16 (fmt);
            const auto channelCount = le16 (fmt + 2);
            const auto sampleRateValue = le32 (fmt + 4);
            const auto align = le16 (fmt + 12);
            const auto bits = le16 (fmt + 14);
            if (tag != 1 || channelCount < 1 || channelCount > 2)
                return std::nullopt;
            if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
                return std::nullopt;
            if (sampleRateValue < 1 || sampleRateValue > 0x7fffffffu)
                return std::nullopt;
            const auto expectedAlign = static_cast<std::uint64_t> (channelCount) * bits / 8;
            if (align != 0 && align != expectedAlign)
                return std::nullopt;
            h.numChannels = channelCount;
            h.rate = static_cast<std::int32_t> (sampleRateValue);
            h.blockAlign = expectedAlign;
            h.sampleBytes = bits / 8;
            haveFormat = true;
        }
        else if (isChunkId (chunk, "data"))
        {
            h.dataOffset = static_cast<std::int64_t> (body);
            dataBytes = size;
            haveData = true;
        }
        else if (isChunkId (chunk, "smpl") && available >= 36)
        {
            std::uint8_t smpl[36 + 24];
            const std::size_t wanted = available >= 60 ? 60 : 36;
            if (file->read (smpl, wanted) != wanted)
                return std::nullopt;
            h.hasUnityNote = true;
            h.unityNote = smpl[12];
            const auto loops = static_cast<std::int32_t> (le32 (smpl + 28));
            if (loops != 0)
            {
                h.hasLoopPoints = true;
                if (loops > 0 && wanted == 60)
                {
                    h.loopStartFrame = static_cast<std::int32_t> (le32 (smpl + 36 + 8));
                    h.loopEndFrame = static_cast<std::int32_t> (le32 (smpl + 36 + 12));
                }
            }
        }
        // "cue ", "inst", "LIST" and the rest carry nothing the reader needs and are passed over by their size.

        p = body + size;
        if (isChunkId (chunk, "inst") && size == 7)
        {
            p += 1;
        }
        else if ((size & 1) != 0 && p + 5 <= fileLength)
        {
            // A pad byte after an odd-sized chunk, when the next chunk plainly starts one byte later.
            std::uint8_t next[5];
            file->seek (static_cast<std::int64_t> (p));
            if (file->read (next, 5) == 5 && next[0] == 0 && looksLikeChunkId (next + 1))
                p += 1;
        }
    }

    if (! haveFormat || ! haveData)
        return std::nullopt;

    // A recording cut short: the frames that are there play.
    const auto present = fileLength - std::min (static_cast<std::uint64_t> (h.dataOffset), fileLength);
    h.numFrames = std::min (dataBytes, present) / h.blockAlign;
    if (h.numFrames == 0)
        return std::nullopt;

    // A loop that cannot be played (no record, empty, reversed or beyond the sound) is ignored.
    if (h.hasLoopPoints
        && (h.loopStartFrame < 0 || h.loopStartFrame >= h.loopEndFrame || static_cast<std::uint64_t> (h.loopEndFrame) > h.numFrames))
    {
        h.hasLoopPoints = false;
        h.loopStartFrame = h.loopEndFrame = 0;
    }

    return h;
}

void ZWaveFile::ensureOpen()
{
    if (fileOpen)
        return;

    // The header is read again. A file replaced meanwhile by one of another shape stays closed and reads nothing,
    // so that what was made for the first shape (the zone's buffers) is never overrun; the first shape stays.
    const auto before = header;
    const auto identityBefore = identity;
    if (open (filePath, nullptr, 0) && header.sameFormat (before))
        return;
    close();
    header = before;
    identity = identityBefore;
}

void ZWaveFile::close()
{
    if (! fileOpen)
        return;
    file.reset();
    fileOpen = false;
    --openWaveFiles;
}

void ZWaveFile::seekFrame (std::uint64_t frame)
{
    if (! fileOpen)
        return;
    currentFrame = std::min (frame, header.numFrames);
    file->seek (header.dataOffset + static_cast<std::int64_t> (currentFrame * header.blockAlign));
}

std::uint64_t ZWaveFile::framesLeft() const noexcept
{
    return currentFrame < header.numFrames ? header.numFrames - currentFrame : 0;
}

// Reads at the data position without the stream's buffer: stored 16-bit samples read into 16-bit destinations in
// place, everything else in pieces of at most pieceBytes through the scratch buffer, converting exactly the frames
// read. Reads stop at the end of the "data" chunk, so bytes of later chunks never become samples; the samples of a
// frame read only in part are zero.
template <typename Sample, typename Convert>
std::uint64_t ZWaveFile::readConverted (Sample* destination, std::uint64_t frames, Convert&& convert)
{
    if (! fileOpen || header.blockAlign == 0)
        return 0;

    frames = std::min (frames, framesLeft());
    const auto channelCount = static_cast<std::uint64_t> (header.numChannels);
    const auto dataPosition = [this] { return header.dataOffset + static_cast<std::int64_t> (currentFrame * header.blockAlign); };
    std::uint64_t done = 0;

    if constexpr (std::is_same_v<Sample, std::int16_t>)
    {
        if (header.sampleBytes == 2)
        {
            const auto bytes = file->readAt (dataPosition(), destination, static_cast<std::size_t> (frames * header.blockAlign));
            done = bytes / header.blockAlign;
            const auto partial = (bytes % header.blockAlign) / 2;
            std::fill_n (destination + done * channelCount, static_cast<std::size_t> (partial), std::int16_t { 0 });
            currentFrame += done;
            file->seek (dataPosition());
            return done;
        }
    }

    const std::uint64_t piece = std::max<std::uint64_t> (1, pieceBytes / header.blockAlign);
    auto* scratch = conversionScratch();

    while (done < frames)
    {
        const auto n = std::min (piece, frames - done);
        const auto bytes = file->readAt (dataPosition(), scratch, static_cast<std::size_t> (n * header.blockAlign));
        const auto got = bytes / header.blockAlign;
        convert (scratch, destination + done * channelCount, static_cast<std::size_t> (got * channelCount));
        done += got;
        currentFrame += got;
        if (got < n)
            break;
    }
    file->seek (dataPosition());
    return done;
}

std::uint64_t ZWaveFile::readInt16 (std::int16_t* destination, std::uint64_t frames)
{
    return readConverted (destination, frames, [this] (const std::uint8_t* source, std::int16_t* out, std::size_t samples) {
        convertPcmToInt16 (source, header.sampleBytes, out, samples);
    });
}

std::uint64_t ZWaveFile::readFloat (float* destination, std::uint64_t frames)
{
    return readConverted (destination, frames, [this] (const std::uint8_t* source, float* out, std::size_t samples) {
        convertPcmToFloat (source, header.sampleBytes, out, samples);
    });
}
