#pragma once

#include "engine/dsp/fftconvolver/Buffer.h"
#include "engine/dsp/fftconvolver/Convolver.h"

#include <cstddef>

namespace fftconvolver
{

// Two-stage convolution without latency: a head of short blocks for the response's first 4,096 samples, a first
// tail of short blocks for the next 4,096 and a late tail of long blocks for the rest. The tails' output for one
// 4,096-sample period of input is computed during that period (first tail, block by block) or at its end (late
// tail) and added from buffers in the following period(s), which their offsets in the response allow.
class ImprovConv
{
public:
    ImprovConv() = default;
    virtual ~ImprovConv() = default;

    ImprovConv (const ImprovConv&) = delete;
    ImprovConv& operator= (const ImprovConv&) = delete;

    static constexpr std::size_t headBlockRequest = 128;
    static constexpr std::size_t tailBlockRequest = 4096;

    bool init (const float* ir, std::size_t irLength);

    // Input and output may be the same array.
    void process (const float* input, float* output, std::size_t length) noexcept;

    // The output that calls of one sample each would give (the head computes a block's earlier samples directly).
    void processAsSingleSamples (const float* input, float* output, std::size_t length) noexcept;

    void reset();

    const Convolver& getHead() const noexcept { return head; }
    const Convolver& getFirstTail() const noexcept { return firstTail; }
    const Convolver& getLateTail() const noexcept { return lateTail; }
    std::size_t getTailInputSize() const noexcept { return tailInput.size(); }

protected:
    // Convolves lateTailInput into lateTailOutput; waitLateTail returns once that is done. Both run the work on the
    // calling thread here.
    virtual void startLateTail() noexcept;
    virtual void waitLateTail() noexcept;

private:
    template <bool singleSamples>
    void processHeadAndTails (const float* input, float* output, std::size_t length) noexcept;
    void processTails (const float* input, float* output, std::size_t length) noexcept;

    std::size_t headBlockSize = 0;
    std::size_t tailBlockSize = 0;
    Convolver head;
    Convolver firstTail;
    Buffer<float> firstTailOutput;
    Buffer<float> firstTailReady;
    Convolver lateTail;
    Buffer<float> lateTailOutput;
    Buffer<float> lateTailReady;
    Buffer<float> tailInput;
    std::size_t tailInputFill = 0;
    std::size_t readyPosition = 0;
    Buffer<float> lateTailInput;
    Buffer<float> inputCopy; // the input of one head block, kept while the output overwrites it in place
};

} // namespace fftconvolver
