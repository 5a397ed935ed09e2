#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/SampleFrames.h"
#include "engine/SampleMemoryBudget.h"

class FileStream;

// What the zones of one load share: the sounds read whole so far, by what they were read from, and the account of
// the sample memory the load takes. It exists while the load runs; the zones keep the sounds they play.
struct SampleLoad
{
    // A sound by its source: an embedded record (its container and offset) or a WAV file (its path as opened).
    struct SoundKey
    {
        const FileStream* container = nullptr;
        std::uint64_t recordOffset = 0;
        std::string path;

        auto operator<=> (const SoundKey&) const = default;
    };

    explicit SampleLoad (std::uint64_t limitBytes) noexcept : budget (limitBytes) {}

    SampleMemoryBudget budget;
    // Null for a sound whose memory was refused: it is counted once all the same.
    std::map<SoundKey, std::shared_ptr<SampleFrames>> sounds;
};
