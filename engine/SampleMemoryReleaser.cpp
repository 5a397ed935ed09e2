#include "engine/SampleMemoryReleaser.h"

#include <memory>

#include "engine/platform/PageMemory.h"

namespace
{
void freeAll (const SampleMemoryReleaser::Blocks& blocks) noexcept
{
    for (const auto& [address, bytes] : blocks)
        platform::freePages (address, bytes);
}
} // namespace

void SampleMemoryReleaser::release (Blocks blocks) noexcept
{
    if (blocks.empty())
        return;

    // One batch at a time: the previous one is normally long gone by the next load.
    thread.stop();

    std::shared_ptr<const Blocks> batch;
    try
    {
        batch = std::make_shared<const Blocks> (std::move (blocks));
    }
    catch (...)
    {
        freeAll (blocks);
        return;
    }

    try
    {
        thread.start ([batch] { freeAll (*batch); });
    }
    catch (...)
    {
        freeAll (*batch);
    }
}
