#pragma once

#include "engine/dsp/audiofft/R4Fft.h"
#include "engine/dsp/fftconvolver/Buffer.h"
#include "engine/dsp/fftconvolver/SpectrumBuffer.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace fftconvolver
{

// Samples whose magnitude is below this are dropped from the end of a response.
inline constexpr float responseThreshold = 0.000001f;

// The length of ir without its trailing samples below responseThreshold.
std::size_t significantLength (const float* ir, std::size_t irLength) noexcept;

// Uniformly partitioned convolution by overlap-add in the frequency domain, without latency: every call outputs
// every input sample's result. The products of the older partitions are summed once per block through a ring of
// past input spectra. A call that completes a block transforms it and adds its product with the first partition;
// a call that leaves the block partly filled applies the first partition directly in the time domain instead, and
// adds the older partitions' share, inverse-transformed once per block. init allocates everything; process
// allocates nothing.
class Convolver
{
public:
    Convolver() = default;
    virtual ~Convolver() = default;

    Convolver (const Convolver&) = delete;
    Convolver& operator= (const Convolver&) = delete;

    // Cuts ir into partitions of the smallest power of two not below blockSize. False for a block size of 0.
    // A response with nothing above the threshold leaves the convolver empty (it then outputs silence).
    bool init (std::size_t blockSize, const float* ir, std::size_t irLength);

    // Input and output may be the same array.
    void process (const float* input, float* output, std::size_t length) noexcept;

    // The output that calls of one sample each would give: only a block's last sample goes through the transform.
    void processAsSingleSamples (const float* input, float* output, std::size_t length) noexcept;

    void reset();

    std::size_t getBlockSize() const noexcept { return blockSize; }
    std::size_t getSegmentCount() const noexcept { return segmentCount; }

private:
    void processWithinBlock (float* output, std::size_t position, std::size_t length) noexcept;

    std::size_t blockSize = 0;
    std::size_t segmentSize = 0;
    std::size_t segmentCount = 0;
    std::size_t binCount = 0;
    std::vector<std::unique_ptr<SpectrumBuffer>> inputSegments;
    std::vector<std::unique_ptr<SpectrumBuffer>> irSegments;
    Buffer<float> timeBuffer;
    audiofft::R4Fft transform;
    SpectrumBuffer olderSum;
    std::vector<const SpectrumBuffer*> olderResponses, olderInputs; // the partitions olderSum adds up, in order
    SpectrumBuffer spectrum;
    Buffer<float> overlap;
    std::size_t currentSegment = 0;
    Buffer<float> inputBlock;
    std::size_t inputFill = 0;
    Buffer<float> firstPartitionReversed;
    Buffer<float> olderOutput; // the current block's share of the older partitions and of the last overlap
    bool olderOutputReady = false;
};

} // namespace fftconvolver
