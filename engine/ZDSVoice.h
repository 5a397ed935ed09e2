#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/ZVoice.h"
#include "engine/platform/Mutex.h"

struct ZInstrumentSettings;

// A voice that streams its zone from disk. It plays the zone's preload (the first N frames from startFrame) and then
// a double buffer of two halves of N frames, which the engine's worker thread fills from the zone's sample file.
//
// Stream positions: [0, N) is the preload, [N, 2N) the first block in half 0, [2N, 3N) the second block in half 1,
// and so on. Blocks are numbered per note: block k goes into half k % 2 and continues the sound where block k - 1
// ended (through the zone's loop). A note asks for blocks 0 and 1 at its start, and for block k + 2 when it leaves
// block k.
//
// The audio thread never locks anything here. It publishes requests through an atomic word (note serial and the
// number of blocks wanted) and reads a half only after the worker has published that the block in it is complete;
// a block that is late plays as silence and counts as an underrun, unless the engine renders offline: then the
// voice fills the block itself before it plays it (ZInstrument::serviceVoiceNow). The worker fills blocks in order under bufferMutex, which teardown also
// takes, and writes only halves the voice is not reading.
class ZDSVoice : public ZVoice
{
public:
    explicit ZDSVoice (ZInstrument& owner) noexcept;
    ~ZDSVoice() override;

    // Gives the voice its two halves of 2 * streamBufferFrames samples each, zeroed, as 16-bit integers or floats.
    static void allocateStreamBuffers (ZDSVoice& voice, const ZInstrumentSettings& settings);

    bool start (ZZone* zone, std::uint8_t note, std::uint8_t velocity, std::uint8_t channelTag) override;
    void readInterpolated (double readPosition, float& left, float& right) override;
    void readFrame (int frame, float& left, float& right, bool otherHalf) override;
    // Runs within one stream block (or the preload) render as memory voices do; the frames at a block's edges, and
    // every frame of a block that is not there, go through render().
    int renderRun (int from, int to, float* left, float* right) override;

    // Worker thread: fills every block this voice has asked for and not yet received.
    void serviceRequest();

    // True while blocks are asked for and not yet complete.
    bool hasPendingRequest() const noexcept;

    std::int32_t getAllocatedFrames() const noexcept { return allocatedFrames; }

private:
    static constexpr int preload = -1;

    static std::uint64_t packWord (std::uint32_t serial, std::uint32_t blocks) noexcept
    {
        return (static_cast<std::uint64_t> (serial) << 32) | blocks;
    }

    void resetStream (const ZZone& newZone);
    void postRequest (std::uint32_t blocksWanted);
    bool blockReady (std::int64_t block) noexcept;
    void refillHalf (int half);
    // A block that is not ready: filled on the spot when rendering offline (true once it is ready), otherwise
    // counted once as an underrun (false).
    bool fillLateBlock (std::int64_t block);

    // Audio thread.
    double streamPosition = 0.0;
    std::int64_t currentBlock = preload;
    std::uint32_t serial = 0;
    std::uint32_t blocksRequested = 0;
    std::uint32_t blocksKnownReady = 0;
    std::int64_t lastLateBlock = preload;

    // Shared with the worker.
    std::atomic<std::uint64_t> requestWord { 0 };
    std::atomic<std::uint64_t> completedWord { 0 };
    std::atomic<std::uint64_t> firstBlockFilePosition { 0 };
    std::atomic<ZZone*> streamZone { nullptr };

    // Worker thread, under bufferMutex.
    std::uint64_t nextFilePosition = 0;
    std::uint32_t workerSerial = 0;
    std::uint32_t blocksFilled = 0;
    ZZone* workerZone = nullptr;

    std::int32_t allocatedFrames = 0;
    std::unique_ptr<float[]> floatHalves[2];
    std::unique_ptr<std::int16_t[]> int16Halves[2];
    platform::Mutex bufferMutex;
};
