/*
 * Implements the partitioned convolver. init trims the response, cuts it into blockSize pieces,
 * zero-pads each piece to segmentSize and stores its spectrum. process gathers input into
 * inputBlock, and at each block boundary it transforms the block into the ring slot
 * currentSegment. Before a block's first sample, the older partitions' products are summed into
 * olderSum, so a completed block needs only one multiply with the first partition and one inverse
 * transform. overlap carries each inverse result's upper half into the next block.
 */
#include "engine/dsp/fftconvolver/Convolver.h"

#include "engine/dsp/fftconvolver/SpectrumMath.h"

#include <algorithm>
#include <cmath>

namespace fftconvolver
{

std::size_t significantLength (const float* ir, std::size_t irLength) noexcept
{
    // The negated comparison also drops trailing NaN samples, since a NaN fails every comparison;
    // an all-quiet response gives 0.
    while (irLength > 0 && ! (std::abs (ir[irLength - 1]) >= responseThreshold))
        --irLength;
    return irLength;
}

bool Convolver::init (std::size_t requestedBlockSize, const float* ir, std::size_t irLength)
{
    reset();

    if (requestedBlockSize == 0)
        return false;

    irLength = significantLength (ir, irLength);
    if (irLength == 0)
        return true;

    // Example: a request of 100 gives blockSize 128, segmentSize 256 and 129 bins, and a
    // 300-sample response gives segmentCount 3, with 44 samples in the last partition.
    blockSize = 1;
    while (blockSize < requestedBlockSize)
        blockSize *= 2;

    // Segments are twice the block so that a block convolved with one partition, up to 2·blockSize
    // − 1 samples, fits without wrapping.
    segmentSize = 2 * blockSize;
    segmentCount = (irLength + blockSize - 1) / blockSize;
    binCount = blockSize + 1;

    transform.init (segmentSize);
    timeBuffer.resize (segmentSize);
    firstPartitionReversed.resize (blockSize);

    for (std::size_t i = 0; i < segmentCount; ++i)
    {
        inputSegments.push_back (std::make_unique<SpectrumBuffer> (binCount));

        const std::size_t start = i * blockSize;
        const std::size_t count = std::min (blockSize, irLength - start);
        timeBuffer.setZero();
        std::copy (ir + start, ir + start + count, timeBuffer.data());

        // The first partition is also kept reversed in time, so processWithinBlock can form each
        // direct output sample as a plain dot product.
        if (i == 0)
            std::reverse_copy (timeBuffer.data(), timeBuffer.data() + blockSize, firstPartitionReversed.data());

        auto segment = std::make_unique<SpectrumBuffer> (binCount);
        transform.fft (timeBuffer.data(), segment->re.data(), segment->im.data());
        irSegments.push_back (std::move (segment));
    }

    olderSum.resize (binCount);
    // One pointer slot per older partition, refilled at each block start; with a single partition
    // these are empty.
    olderResponses.assign (segmentCount - 1, nullptr);
    olderInputs.assign (segmentCount - 1, nullptr);
    spectrum.resize (binCount);
    overlap.resize (blockSize);
    inputBlock.resize (blockSize);
    olderOutput.resize (blockSize);
    timeBuffer.setZero();
    inputFill = 0;
    currentSegment = 0;
    olderOutputReady = false;
    return true;
}

void Convolver::process (const float* input, float* output, std::size_t length) noexcept
{
    if (segmentCount == 0)
    {
        std::fill (output, output + length, 0.0f);
        return;
    }

    std::size_t done = 0;
    while (done < length)
    {
        const bool wasEmpty = inputFill == 0;
        const std::size_t n = std::min (length - done, blockSize - inputFill);
        const std::size_t pos = inputFill;

        std::copy (input + done, input + done + n, inputBlock.data() + pos);

        // At a block's first sample, partition i is paired with the input spectrum from i blocks
        // back. Because currentSegment moves downward after each block, that spectrum sits i slots
        // after currentSegment.
        if (wasEmpty)
        {
            for (std::size_t i = 1; i < segmentCount; ++i)
            {
                olderResponses[i - 1] = irSegments[i].get();
                olderInputs[i - 1] = inputSegments[(currentSegment + i) % segmentCount].get();
            }
            sumOfProducts (olderSum, olderResponses.data(), olderInputs.data(), segmentCount - 1);
            // Cleared so the partial-block path rebuilds the time-domain image of this block's new
            // olderSum.
            olderOutputReady = false;
        }

        // This call leaves the block unfinished, so its output comes from the direct path and the
        // transform waits for the block's last sample.
        if (pos + n < blockSize)
        {
            processWithinBlock (output + done, pos, n);
            inputFill += n;
            done += n;
            continue;
        }

        std::copy (inputBlock.data(), inputBlock.data() + blockSize, timeBuffer.data());
        // The zero upper half makes the circular product equal the linear one.
        std::fill (timeBuffer.data() + blockSize, timeBuffer.data() + segmentSize, 0.0f);
        auto& newest = *inputSegments[currentSegment];
        transform.fft (timeBuffer.data(), newest.re.data(), newest.im.data());

        spectrum.copyFrom (olderSum);
        complexMultiplyAccumulate (spectrum, newest, *irSegments[0]);

        transform.ifft (timeBuffer.data(), spectrum.re.data(), spectrum.im.data());

        // Only this call's n samples, from offset pos, are written. The block's earlier samples
        // already went out through processWithinBlock, whose direct sums equal the first-partition
        // share computed here.
        sum (output + done, timeBuffer.data() + pos, overlap.data() + pos, n);

        inputBlock.setZero();
        inputFill = 0;
        // The upper half of the inverse result spills into the next block.
        std::copy (timeBuffer.data() + blockSize, timeBuffer.data() + segmentSize, overlap.data());
        // Moves down the ring with wraparound; the slot now selected holds the oldest spectrum,
        // which the older sum skips and the next block overwrites.
        currentSegment = currentSegment > 0 ? currentSegment - 1 : segmentCount - 1;

        done += n;
    }
}

void Convolver::processAsSingleSamples (const float* input, float* output, std::size_t length) noexcept
{
    if (segmentCount == 0)
    {
        process (input, output, length);
        return;
    }

    std::size_t done = 0;
    while (done < length)
    {
        // The samples before the block's last, then that one alone.
        const std::size_t beforeLast = blockSize - 1 - inputFill;
        // Example with blockSize 128 and inputFill 0: up to 127 samples first take the direct
        // path, then the 128th alone completes the block with n = 1, as a one-sample call would.
        const std::size_t n = beforeLast > 0 ? std::min (length - done, beforeLast) : 1;
        process (input + done, output + done, n);
        done += n;
    }
}

// Output for inputBlock[position .. position + length), which leaves the block unfinished: the first partition
// over the block so far, plus what the older partitions and the previous blocks contribute to it.
void Convolver::processWithinBlock (float* output, std::size_t position, std::size_t length) noexcept
{
    // The older partitions' image is inverse-transformed at most once per block, on the block's
    // first partial call.
    if (! olderOutputReady)
    {
        transform.ifft (timeBuffer.data(), olderSum.re.data(), olderSum.im.data());
        sum (olderOutput.data(), timeBuffer.data(), overlap.data(), blockSize);
        olderOutputReady = true;
    }

    for (std::size_t k = 0; k < length; ++k)
    {
        // For p = 2 the pointer starts at reversed index blockSize − 3, giving h[2], h[1], h[0]
        // against inputBlock[0], [1], [2].
        const std::size_t p = position + k;
        // Output p of the block is the sum of inputBlock[i]·h[p - i] for i = 0 .. p.
        output[k] = dotProduct (inputBlock.data(), firstPartitionReversed.data() + blockSize - 1 - p, p + 1)
                  + olderOutput[p];
    }
}

// segmentCount 0 makes process output silence until init succeeds, and init (0) releases the
// transform's tables.
void Convolver::reset()
{
    blockSize = 0;
    segmentSize = 0;
    segmentCount = 0;
    binCount = 0;
    currentSegment = 0;
    inputFill = 0;
    inputSegments.clear();
    irSegments.clear();
    olderResponses.clear();
    olderInputs.clear();
    timeBuffer.clear();
    olderSum.resize (0);
    spectrum.resize (0);
    overlap.clear();
    inputBlock.clear();
    firstPartitionReversed.clear();
    olderOutput.clear();
    olderOutputReady = false;
    transform.init (0);
}

} // namespace fftconvolver
