/*
 * Builds sample records for tests and turns them into bytes. The header goes first: bytes per
 * sample, rate, channels, reserved and frame count. The samples follow it.
 */
#include "tests/support/EmbeddedRecord.h"

#include "tests/support/ByteWriter.h"

EmbeddedRecord EmbeddedRecord::int16 (int channels, std::vector<std::int16_t> interleaved, int sampleRate)
{
    EmbeddedRecord r;
    r.bytesPerSample = 2;
    r.channels = channels;
    r.sampleRate = sampleRate;
    r.int16Samples = std::move (interleaved);
    return r;
}

EmbeddedRecord EmbeddedRecord::float32 (int channels, std::vector<float> interleaved, int sampleRate)
{
    EmbeddedRecord r;
    r.bytesPerSample = 4;
    r.channels = channels;
    r.sampleRate = sampleRate;
    r.floatSamples = std::move (interleaved);
    return r;
}

// An explicit framesField wins even when it disagrees with the data. Otherwise the sample count is
// divided by channels, so 10 int16 samples in 2 channels give 5, and zero or negative channels
// give 0.
std::uint64_t EmbeddedRecord::frames() const
{
    if (framesField)
        return *framesField;
    // Only a bytesPerSample of 4 picks the float list; any other value counts the int16 list.
    const auto samples = bytesPerSample == 4 ? floatSamples.size() : int16Samples.size();
    return channels > 0 ? samples / static_cast<std::size_t> (channels) : 0;
}

std::vector<std::uint8_t> EmbeddedRecord::bytes() const
{
    ByteWriter w;
    w.i32 (bytesPerSample).i32 (sampleRate).i32 (channels).u32 (reserved).u64 (frames());
    // Both lists are written, int16 first, whatever bytesPerSample says, so the data can disagree
    // with the header.
    for (auto v : int16Samples)
        w.u16 (static_cast<std::uint16_t> (v));
    for (auto v : floatSamples)
        w.f32 (v);
    return w.bytes;
}
