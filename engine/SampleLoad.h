#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/SampleFrames.h"
#include "engine/SampleMemoryBudget.h"
#include "engine/platform/FileStream.h"

// What the zones of one load share: the sounds read whole so far, by what they were read from, and the account of
// the sample memory the load takes. It exists while the load runs; the zones keep the sounds they play.
struct SampleLoad
{
    // A sound by its source, an embedded record (its container and offset) or a WAV file (its path as opened, and
    // the file's identity then), and by the shape its reader found there. Zones share a sound only when every field
    // agrees, so each plays what it would have read alone, even when the file was replaced between their opens.
    struct SoundKey
    {
        const FileStream* container = nullptr;
        std::uint64_t recordOffset = 0;
        std::string path;
        FileIdentity file;
        std::int32_t channels = 0;
        std::int32_t bytesPerSample = 0;
        std::int32_t sampleRate = 0;
        std::uint64_t frames = 0;

        auto operator<=> (const SoundKey&) const = default;
    };

    SampleLoad (SampleMemoryLedger& ledger, SampleMemoryRecycler* recycler) : budget (ledger, recycler) {}

    SampleMemoryBudget budget;
    // Null for a sound whose memory was refused: it is counted once all the same.
    std::map<SoundKey, std::shared_ptr<SampleFrames>> sounds;
};
