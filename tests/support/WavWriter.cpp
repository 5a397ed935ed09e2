/*
 * Fluent builder that records format, samples, loops, extra chunks and damage options, and only
 * lays them out as a RIFF/WAVE image in bytes(). write() saves that image. Chunk order follows
 * each extra's Place and the dataFirst, noFormat and noData flags. Each size field is computed
 * from its content unless an override was set. The free functions build interleaved sample vectors
 * and map floats to exact 16-bit values.
 */
#include "tests/support/WavWriter.h"

#include <cmath>
#include <stdexcept>

#include "tests/support/ByteWriter.h"

WavWriter& WavWriter::format (int channelCount, int bits, int sampleRate)
{
    channels = channelCount;
    bitsPerSample = bits;
    rate = sampleRate;
    return *this;
}

// Taken by value and moved, so a temporary vector is not copied.
WavWriter& WavWriter::samples (std::vector<std::int64_t> interleaved) { data = std::move (interleaved); return *this; }
WavWriter& WavWriter::rootKey (int note) { unityNote = note; return *this; }

WavWriter& WavWriter::loop (std::int64_t start, std::int64_t end)
{
    loops.emplace_back (start, end);
    return *this;
}

WavWriter& WavWriter::chunk (const std::string& id, std::vector<std::uint8_t> body, Place place)
{
    extras.push_back ({ id, std::move (body), place });
    return *this;
}

WavWriter& WavWriter::padOddChunks (bool shouldPad) { pad = shouldPad; return *this; }
WavWriter& WavWriter::formatTag (std::uint16_t t) { tag = t; return *this; }
WavWriter& WavWriter::blockAlign (std::uint16_t b) { alignOverride = b; return *this; }
WavWriter& WavWriter::formatChunkSize (std::uint32_t b) { fmtSize = b; return *this; }
WavWriter& WavWriter::riffSize (std::uint32_t b) { riffSizeOverride = b; return *this; }
WavWriter& WavWriter::dataSize (std::uint32_t b) { dataSizeOverride = b; return *this; }
WavWriter& WavWriter::loopCount (std::int32_t c) { loopCountOverride = c; return *this; }
WavWriter& WavWriter::dataBeforeFormat() { dataFirst = true; return *this; }
WavWriter& WavWriter::withoutFormat() { noFormat = true; return *this; }
WavWriter& WavWriter::withoutData() { noData = true; return *this; }
WavWriter& WavWriter::truncateTo (std::size_t b) { truncation = b; return *this; }

std::vector<std::uint8_t> WavWriter::bytes() const
{
    // Bytes per sample by integer division: 24 bits gives 3.
    const int width = bitsPerSample / 8;
    ByteWriter body;

    const auto writeChunk = [&] (const std::string& id, const std::vector<std::uint8_t>& content, std::optional<std::uint32_t> sizeField = {}) {
        // The size field is the real content size unless overridden, and it does not count the pad
        // byte. A 3-byte chunk therefore takes 4 + 4 + 3 + 1 = 12 bytes.
        body.text (id).u32 (sizeField.value_or (static_cast<std::uint32_t> (content.size()))).raw (content);
        if (pad && (content.size() & 1) != 0)
            body.u8 (0);
    };

    const auto formatChunk = [&] {
        ByteWriter f;
        // Block align defaults to channels * width, so stereo 24-bit gives 6. The byte-rate field
        // is rate * align: 44100 * 6 = 264600.
        const auto align = alignOverride.value_or (static_cast<std::uint16_t> (channels * width));
        f.u16 (tag).u16 (static_cast<std::uint16_t> (channels)).u32 (static_cast<std::uint32_t> (rate))
            .u32 (static_cast<std::uint32_t> (rate) * align).u16 (align).u16 (static_cast<std::uint16_t> (bitsPerSample));
        // The written body is 16 bytes. A larger fmtSize appends zero bytes (18 adds two), and a
        // smaller one cuts the body short.
        while (f.size() < fmtSize)
            f.u8 (0);
        f.bytes.resize (fmtSize);
        writeChunk ("fmt ", f.bytes);
    };

    const auto dataChunk = [&] {
        ByteWriter d;
        for (auto v : data)
            d.sample (v, width);
        // Only the data chunk takes a size override; its body still holds every sample.
        writeChunk ("data", d.bytes, dataSizeOverride);
    };

    const auto extrasAt = [&] (Place place) {
        for (const auto& e : extras)
            if (e.place == place)
                writeChunk (e.id, e.body);
    };

    // Order: beforeFormat extras, data if dataFirst, fmt, beforeData extras, data otherwise,
    // afterData extras, then smpl last.
    extrasAt (Place::beforeFormat);
    if (dataFirst && ! noData)
        dataChunk();
    if (! noFormat)
        formatChunk();
    extrasAt (Place::beforeData);
    if (! dataFirst && ! noData)
        dataChunk();
    extrasAt (Place::afterData);

    // A smpl chunk appears only after rootKey or loop was called, and the unity note defaults to
    // 60 when only loops were added.
    if (unityNote || ! loops.empty())
    {
        ByteWriter s;
        // The header holds nine 32-bit fields. The period is 1e9 / rate in integer division (44100
        // Hz gives 22675). A rate of zero or below divides by 1 instead of zero.
        s.u32 (0).u32 (0).u32 (1000000000u / static_cast<std::uint32_t> (rate > 0 ? rate : 1))
            .u32 (static_cast<std::uint32_t> (unityNote.value_or (60))).u32 (0).u32 (0).u32 (0)
            .i32 (loopCountOverride.value_or (static_cast<std::int32_t> (loops.size()))).u32 (0);
        // Each loop takes six fields: index, type 0, start, end, fraction 0 and play count 0.
        for (std::size_t i = 0; i < loops.size(); ++i)
            s.u32 (static_cast<std::uint32_t> (i)).u32 (0)
                .u32 (static_cast<std::uint32_t> (loops[i].first)).u32 (static_cast<std::uint32_t> (loops[i].second)).u32 (0).u32 (0);
        writeChunk ("smpl", s.bytes);
    }

    ByteWriter file;
    // The RIFF size counts "WAVE" plus every chunk (4 + body size) unless riffSize overrides it.
    file.text ("RIFF").u32 (riffSizeOverride.value_or (static_cast<std::uint32_t> (4 + body.size()))).text ("WAVE").raw (body.bytes);
    // Truncation runs last and only shortens; a length at or above the file size leaves the file
    // whole.
    if (truncation && *truncation < file.bytes.size())
        file.bytes.resize (*truncation);
    return file.bytes;
}

void WavWriter::write (const std::string& path) const
{
    writeFileBytes (path, bytes());
}

std::vector<std::int64_t> rampSamples (std::size_t frames, int channels)
{
    std::vector<std::int64_t> out;
    out.reserve (frames * static_cast<std::size_t> (channels));
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out.push_back (static_cast<std::int16_t> (static_cast<std::uint16_t> (i)));
    return out;
}

std::vector<std::int64_t> constantSamples (std::size_t frames, int channels, std::int64_t value)
{
    return std::vector<std::int64_t> (frames * static_cast<std::size_t> (channels), value);
}

std::int16_t exactInt16 (double value)
{
    const double scaled = value * 32768.0;
    // Only values whose scaled form is a whole number within -32768..32767 pass. 0.125 gives 4096,
    // while 1.0 (32768) and 0.00001 (0.32768) throw.
    if (scaled != std::floor (scaled) || scaled < -32768.0 || scaled > 32767.0)
        throw std::invalid_argument ("value has no exact 16-bit form");
    return static_cast<std::int16_t> (scaled);
}
