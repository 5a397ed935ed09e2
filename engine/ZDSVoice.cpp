/*
 * Implements both sides of the streaming voice. On the audio thread the voice tracks
 * streamPosition and its current block, and posts requests as one packed word of note serial and
 * block count. The worker, in serviceRequest under bufferMutex, restarts its fill state when the
 * serial changes, fills halves in block order and publishes each finished count through
 * completedWord. blockReady accepts a count only when its serial matches the note's, so
 * completions left by an earlier note are ignored.
 */
#include "engine/ZDSVoice.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/SettingsEnums.h"
#include "engine/StreamWorker.h"
#include "engine/ZInstrument.h"
#include "engine/ZInstrumentSettings.h"
#include "engine/ZZone.h"

namespace
{
// The frame at which the block after the preload begins: the preload covers N frames from startFrame, passing
// through the loop as often as it needs to.
std::uint64_t filePositionAfterPreload (const ZZone& zone, std::uint64_t frames) noexcept
{
    const auto& settings = zone.settings;
    const std::uint64_t start = settings.startFrame;
    const std::uint64_t loopStart = settings.loopStart;
    const std::uint64_t loopEnd = settings.loopEnd;
    const std::uint64_t end = start + frames;

    // Only loop play modes with a non-empty loop wrap: start 0, 1000 frames and a loop from 200 to
    // 800 give end 1000 and 200 + 200 % 600 = 400.
    if (settings.playMode >= PlayMode::loop && loopEnd > loopStart && end > loopEnd)
        return loopStart + (end - loopEnd) % (loopEnd - loopStart);

    return end;
}
} // namespace

ZDSVoice::ZDSVoice (ZInstrument& owner) noexcept : ZVoice (owner)
{
    streaming = true;
}

ZDSVoice::~ZDSVoice()
{
    // A refill running on this voice finishes before the halves go.
    platform::ScopedLock lock (bufferMutex);
}

void ZDSVoice::allocateStreamBuffers (ZDSVoice& voice, const ZInstrumentSettings& settings)
{
    // Held so the worker cannot fill a half while it is replaced.
    platform::ScopedLock lock (voice.bufferMutex);
    const std::int32_t frames = settings.streamBufferFrames;

    for (int half = 0; half < 2; ++half)
    {
        // Both kinds are freed first, so a zero size or a failed allocation leaves no halves from
        // earlier settings.
        voice.floatHalves[half].reset();
        voice.int16Halves[half].reset();
    }

    // The half-edge arithmetic needs at least two frames; a voice without halves plays nothing.
    voice.allocatedFrames = frames >= 2 ? frames : 0;
    if (voice.allocatedFrames == 0)
        return;

    // Room for two interleaved channels per frame; a mono voice uses only the first `frames`
    // samples.
    const auto samples = 2 * static_cast<std::size_t> (frames);

    try
    {
        for (int half = 0; half < 2; ++half)
        {
            if (settings.use16BitSamples != 0)
                voice.int16Halves[half] = std::make_unique<std::int16_t[]> (samples);
            else
                voice.floatHalves[half] = std::make_unique<float[]> (samples);
        }
    }
    catch (const std::bad_alloc&)
    {
        // Too large a pool for memory: this voice stays without halves and plays nothing.
        for (int half = 0; half < 2; ++half)
        {
            voice.floatHalves[half].reset();
            voice.int16Halves[half].reset();
        }
        voice.allocatedFrames = 0;
    }
}

bool ZDSVoice::start (ZZone* newZone, std::uint8_t newNote, std::uint8_t velocity, std::uint8_t channelTag)
{
    if (newZone == nullptr || pendingRestart || isActive())
        return ZVoice::start (newZone, newNote, velocity, channelTag);

    // A zone whose preload does not match the halves cannot be streamed by this voice.
    const bool halvesAreInt16 = int16Halves[0] != nullptr;
    // The zone's preload length and sample type must match what the halves were allocated for.
    if (allocatedFrames < 2 || ! newZone->isStreaming() || newZone->getBufferFrames() != allocatedFrames
        || newZone->usesInt16Samples() != halvesAreInt16)
        return false;

    // Done before the voice becomes active; the worker reads the new zone and file position only
    // once it sees the new serial.
    resetStream (*newZone);

    if (! ZVoice::start (newZone, newNote, velocity, channelTag))
        return false;

    streamBufferFrames = allocatedFrames;
    int16Samples = halvesAreInt16;

    // Posted once the voice is active, so the worker cannot pass over it.
    postRequest (2);
    return true;
}

void ZDSVoice::resetStream (const ZZone& newZone)
{
    streamPosition = 0.0;
    currentBlock = preload;
    // A fresh serial per note, so a completedWord still carrying the previous note's serial is
    // ignored by blockReady.
    ++serial;
    blocksRequested = 0;
    blocksKnownReady = 0;
    lastLateBlock = preload;
    previousLeft = previousRight = 0.0f;

    firstBlockFilePosition.store (filePositionAfterPreload (newZone, static_cast<std::uint64_t> (allocatedFrames)),
                                  std::memory_order_relaxed);
    // Relaxed stores: the worker sees them through the release store of requestWord in postRequest
    // and its own acquire load before reading them.
    streamZone.store (const_cast<ZZone*> (&newZone), std::memory_order_relaxed);
}

void ZDSVoice::postRequest (std::uint32_t blocksWanted)
{
    // The highest count posted, so readInterpolated posts only when it needs more.
    blocksRequested = blocksWanted;
    requestWord.store (packWord (serial, blocksWanted), std::memory_order_release);
    // The post's result is not checked; the wanted count stays in requestWord for the worker to
    // read.
    postStreamRequest();
}

bool ZDSVoice::blockReady (std::int64_t block) noexcept
{
    if (block < static_cast<std::int64_t> (blocksKnownReady))
        return true;

    const std::uint64_t word = completedWord.load (std::memory_order_acquire);
    // A different serial means the worker has not yet started on this note.
    if (static_cast<std::uint32_t> (word >> 32) != serial)
        return false;

    blocksKnownReady = static_cast<std::uint32_t> (word);
    return block < static_cast<std::int64_t> (blocksKnownReady);
}

bool ZDSVoice::hasPendingRequest() const noexcept
{
    const std::uint64_t wanted = requestWord.load (std::memory_order_acquire);
    const std::uint64_t done = completedWord.load (std::memory_order_acquire);
    // Pending while the worker has not reached this serial or has filled fewer blocks than asked:
    // wanted (5, 4) against done (5, 3) is pending, against (5, 4) it is not.
    return (wanted >> 32) != (done >> 32) || static_cast<std::uint32_t> (wanted) > static_cast<std::uint32_t> (done);
}

// The passed position is ignored: the voice reads at its own stream position and advances it by
// increment.
void ZDSVoice::readInterpolated (double, float& left, float& right)
{
    ZVoice::readInterpolated (streamPosition, left, right);
    streamPosition += increment;

    const auto frames = static_cast<double> (allocatedFrames);
    if (streamPosition - frames < 0.0)
        return;

    // Position p lies in block (p - N) / N truncated: with N = 1000, p = 2500 is in block 1.
    const auto block = static_cast<std::int64_t> (std::trunc ((streamPosition - frames) / frames));
    if (block == currentBlock)
        return;

    // The frame before the new block's first frame, for the interpolation at its start.
    readFrame (allocatedFrames - 1, previousLeft, previousRight, false);
    // Changed only after the read above, which still reads the block being left.
    currentBlock = block;

    // Leaving block k asks for block k + 2; leaving the preload asks for nothing (the start asked for two).
    const auto wanted = static_cast<std::uint32_t> (std::max<std::int64_t> (block + 2, 2));
    // Entering block b asks for a count of b + 2 (blocks 0 to b + 1), so entering block 1 asks for
    // 3; entering block 0 asks for 2, already posted, and a jump over several blocks posts once.
    if (wanted > blocksRequested)
        postRequest (wanted);
}

int ZDSVoice::renderRun (int from, int to, float* left, float* right)
{
    if (! isActive() || zone == nullptr || allocatedFrames < 2)
        return ZVoice::renderRun (from, to, left, right);

    const auto frames = static_cast<double> (allocatedFrames);
    StreamWindow window;
    window.position = &streamPosition;

    if (currentBlock == preload)
    {
        // A zone holding fewer than N frames shortens the preload; with 1000 held frames readEnd
        // is 998.
        const auto held = static_cast<double> (std::min<std::uint64_t> (zone->heldFrames(), static_cast<std::uint64_t> (allocatedFrames)));
        window.readEnd = held - 2.0;
    }
    else
    {
        // A late block plays frame by frame: silent, or filled on the spot when rendering offline.
        if (! blockReady (currentBlock) && ! fillLateBlock (currentBlock))
            return renderRunFrameByFrame (from, to, left, right);

        // Block k starts at stream position (k + 1) N: with N = 1000, block 2 starts at 3000.
        window.base = frames * static_cast<double> (currentBlock + 1);
        window.readEnd = frames - 2.0;
    }
    window.blockEnd = window.base + frames - 1.0;

    const auto half = static_cast<std::size_t> (currentBlock == preload ? 0 : currentBlock % 2);
    if (int16Samples)
    {
        const std::int16_t* data = currentBlock == preload ? zone->getInt16Frames() : int16Halves[half].get();
        if (data != nullptr)
            return renderStreamRun (from, to, left, right, data, window);
    }
    else
    {
        const float* data = currentBlock == preload ? zone->getFloatFrames() : floatHalves[half].get();
        if (data != nullptr)
            return renderStreamRun (from, to, left, right, data, window);
    }
    return renderRunFrameByFrame (from, to, left, right);
}

void ZDSVoice::readFrame (int frame, float& left, float& right, bool otherHalf)
{
    // otherHalf reads the block after the current one; from the preload that is block 0.
    const std::int64_t block = otherHalf ? currentBlock + 1 : currentBlock;

    if (block == preload)
    {
        zone->readPreloadFrame (static_cast<std::uint64_t> (frame), left, right);
        return;
    }

    if (! blockReady (block) && ! fillLateBlock (block))
    {
        left = right = 0.0f;
        return;
    }

    const auto half = static_cast<std::size_t> (block % 2);
    const auto i = static_cast<std::size_t> (std::clamp (frame, 0, allocatedFrames - 1));
    // Mono halves hold one sample per frame; stereo halves interleave left and right.
    const std::size_t first = mono ? i : 2 * i;

    auto sample = [&] (std::size_t index) {
        return int16Samples ? static_cast<float> (int16Halves[half][index]) / 32768.0f : floatHalves[half][index];
    };

    left = sample (first);
    right = mono ? left : sample (first + 1);
}

bool ZDSVoice::fillLateBlock (std::int64_t block)
{
    if (instrument.isNonRealtime())
    {
        // Offline there is time to read: the block is filled here, and the render stays exact.
        instrument.serviceVoiceNow (*this);
        return blockReady (block);
    }

    // lastLateBlock limits the underrun count to one per late block rather than one per frame read
    // from it.
    if (block != lastLateBlock)
    {
        lastLateBlock = block;
        instrument.countStreamUnderrun();
    }
    return false;
}

void ZDSVoice::serviceRequest()
{
    // Held for the whole fill, so the destructor and allocateStreamBuffers wait for it to finish.
    platform::ScopedLock lock (bufferMutex);

    const std::uint64_t word = requestWord.load (std::memory_order_acquire);
    if (! isActive())
        return;

    const auto requestSerial = static_cast<std::uint32_t> (word >> 32);
    const auto wanted = static_cast<std::uint32_t> (word);

    // A new serial means a new note: counting restarts at block 0 from the zone and file position
    // that resetStream stored.
    if (requestSerial != workerSerial)
    {
        workerSerial = requestSerial;
        blocksFilled = 0;
        workerZone = streamZone.load (std::memory_order_relaxed);
        nextFilePosition = firstBlockFilePosition.load (std::memory_order_relaxed);
    }

    // Filling stops at the count asked for: entering block b asks up to block b + 1, which goes
    // into the half block b - 1 played from, not the one b plays from.
    while (blocksFilled < wanted && workerZone != nullptr)
    {
        refillHalf (static_cast<int> (blocksFilled % 2));
        ++blocksFilled;
        // Published with release after each block, so blockReady's acquire sees the half's
        // samples, and block 0 can play before block 1 is done.
        completedWord.store (packWord (workerSerial, blocksFilled), std::memory_order_release);
    }
}

void ZDSVoice::refillHalf (int half)
{
    const bool halvesAreInt16 = int16Halves[half] != nullptr;

    // The zone's read writes every frame of the block, silence where the sound gives none, so nothing older stays.
    if (workerZone->getBufferFrames() == allocatedFrames && workerZone->usesInt16Samples() == halvesAreInt16
        && workerZone->getSoundFile() != nullptr)
    {
        if (halvesAreInt16)
            nextFilePosition = workerZone->streamRead (nextFilePosition, int16Halves[half].get());
        else
            nextFilePosition = workerZone->streamRead (nextFilePosition, floatHalves[half].get());
        return;
    }

    const auto samples = 2 * static_cast<std::size_t> (allocatedFrames);
    if (halvesAreInt16)
        std::fill_n (int16Halves[half].get(), samples, std::int16_t { 0 });
    else
        std::fill_n (floatHalves[half].get(), samples, 0.0f);
}
