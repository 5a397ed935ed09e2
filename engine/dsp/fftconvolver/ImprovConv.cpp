/*
 * Splits the response across three convolvers that are fed the same input. head takes samples 0 ..
 * tailBlockSize − 1, firstTail takes the next tailBlockSize and lateTail takes the rest.
 * processHeadAndTails runs the head on pieces of at most one head block. processTails gathers the
 * same pieces into tailInput, one tailBlockSize period at a time, and adds tail output held in the
 * Ready buffers. At a period's end, each Ready buffer is swapped with its Output buffer, so the
 * output added during one period was produced during or at the end of the period before it.
 */
#include "engine/dsp/fftconvolver/ImprovConv.h"

#include <algorithm>

namespace fftconvolver
{

namespace
{
    std::size_t powerOfTwoNotBelow (std::size_t n) noexcept
    {
        std::size_t p = 1;
        while (p < n)
            p *= 2;
        return p;
    }
}

bool ImprovConv::init (const float* ir, std::size_t irLength)
{
    reset();

    irLength = significantLength (ir, irLength);
    if (irLength == 0)
        return true;

    headBlockSize = powerOfTwoNotBelow (headBlockRequest);
    tailBlockSize = powerOfTwoNotBelow (tailBlockRequest);

    // The head's response is cut at tailBlockSize samples; anything after that belongs to the
    // tails.
    head.init (headBlockSize, ir, std::min (irLength, tailBlockSize));
    inputCopy.resize (headBlockSize);

    if (irLength > tailBlockSize)
    {
        // The first tail uses the head's short block size so that it can advance one head block at
        // a time within a period.
        firstTail.init (headBlockSize, ir + tailBlockSize, std::min (irLength - tailBlockSize, tailBlockSize));
        firstTailOutput.resize (tailBlockSize);
        firstTailReady.resize (tailBlockSize);
    }

    if (irLength > 2 * tailBlockSize)
    {
        lateTail.init (tailBlockSize, ir + 2 * tailBlockSize, irLength - 2 * tailBlockSize);
        lateTailOutput.resize (tailBlockSize);
        lateTailReady.resize (tailBlockSize);
        lateTailInput.resize (tailBlockSize);
    }

    // tailInput exists only when some tail does, and processHeadAndTails checks its size to skip
    // the tails.
    if (firstTailReady.size() > 0 || lateTailReady.size() > 0)
        tailInput.resize (tailBlockSize);

    tailInputFill = 0;
    readyPosition = 0;
    return true;
}

void ImprovConv::process (const float* input, float* output, std::size_t length) noexcept
{
    processHeadAndTails<false> (input, output, length);
}

void ImprovConv::processAsSingleSamples (const float* input, float* output, std::size_t length) noexcept
{
    processHeadAndTails<true> (input, output, length);
}

template <bool singleSamples>
void ImprovConv::processHeadAndTails (const float* input, float* output, std::size_t length) noexcept
{
    if (headBlockSize == 0)
    {
        std::fill (output, output + length, 0.0f);
        return;
    }

    // The head writes the output before the tails have read the input, so each piece of input is copied first.
    std::size_t done = 0;
    while (done < length)
    {
        // Pieces are capped at headBlockSize, the size of inputCopy.
        const std::size_t n = std::min (length - done, headBlockSize);
        std::copy (input + done, input + done + n, inputCopy.data());
        if constexpr (singleSamples)
            head.processAsSingleSamples (inputCopy.data(), output + done, n);
        else
            head.process (inputCopy.data(), output + done, n);

        if (tailInput.size() > 0)
            processTails (inputCopy.data(), output + done, n);

        done += n;
    }
}

void ImprovConv::processTails (const float* input, float* output, std::size_t length) noexcept
{
    std::size_t done = 0;
    while (done < length)
    {
        // n stops at the next head-block boundary of tailInput, so the first tail gets whole
        // blocks: with fill 200 and head block 128, n is at most 56.
        const std::size_t n = std::min (length - done, headBlockSize - tailInputFill % headBlockSize);

        // Ready buffers start zeroed by resize, so nothing is added until a first period
        // completes; readyPosition advances with tailInputFill.
        for (auto* ready : { &firstTailReady, &lateTailReady })
            if (ready->size() > 0)
                for (std::size_t k = 0; k < n; ++k)
                    output[done + k] += (*ready)[readyPosition + k];
        readyPosition += n;

        std::copy (input + done, input + done + n, tailInput.data() + tailInputFill);
        tailInputFill += n;

        // Each completed head block is convolved at once into the matching place in
        // firstTailOutput; after the period's last block, that buffer becomes the ready one.
        if (firstTailReady.size() > 0 && tailInputFill % headBlockSize == 0)
        {
            const std::size_t blockStart = tailInputFill - headBlockSize;
            firstTail.process (tailInput.data() + blockStart, firstTailOutput.data() + blockStart, headBlockSize);
            if (tailInputFill == tailBlockSize)
                firstTailReady.swap (firstTailOutput);
        }

        // At the period's end, the late tail's previous result is made ready and it is handed a
        // copy of the period's input, so tailInput can refill meanwhile.
        if (lateTailReady.size() > 0 && tailInputFill == tailBlockSize)
        {
            waitLateTail();
            lateTailReady.swap (lateTailOutput);
            lateTailInput.copyFrom (tailInput);
            startLateTail();
        }

        if (tailInputFill == tailBlockSize)
        {
            tailInputFill = 0;
            readyPosition = 0;
        }

        done += n;
    }
}

void ImprovConv::startLateTail() noexcept
{
    // All tailBlockSize outputs are written before this returns, so waitLateTail has nothing to
    // wait for.
    lateTail.process (lateTailInput.data(), lateTailOutput.data(), tailBlockSize);
}

void ImprovConv::waitLateTail() noexcept {}

void ImprovConv::reset()
{
    // A zero headBlockSize makes processing output silence until init succeeds, and the cleared
    // tailInput disables the tails.
    headBlockSize = 0;
    tailBlockSize = 0;
    head.reset();
    firstTail.reset();
    lateTail.reset();
    firstTailOutput.clear();
    firstTailReady.clear();
    lateTailOutput.clear();
    lateTailReady.clear();
    tailInput.clear();
    lateTailInput.clear();
    inputCopy.clear();
    tailInputFill = 0;
    readyPosition = 0;
}

} // namespace fftconvolver
