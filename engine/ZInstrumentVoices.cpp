/*
 * Manages the engine's fixed voice pool and the ascending list of sounding pool indices.
 * rebuildVoicePool creates the voices, voiceTable and both sounding arrays together under both
 * locks, and deleteVoicesLocked tears them down. addSoundingVoice lists a voice when it starts.
 * renderVoices renders each listed voice over the current run, mixes it into its group's output
 * bus and drops voices that ended. Every index loop is bounded by voiceCount or soundingCount.
 */
#include <algorithm>

#include "engine/RenderMix.h"
#include "engine/ZDSVoice.h"
#include "engine/ZGroup.h"
#include "engine/ZInstrument.h"
#include "engine/ZZone.h"

void ZInstrument::rebuildVoicePool()
{
    // Both locks are held for the whole rebuild, taken in the same order as in deleteVoices.
    const std::lock_guard<std::recursive_mutex> model (modelLock);
    platform::ScopedLock service (serviceLock);
    deleteVoicesLocked();

    // A stored polyphony outside the limits is pulled to the nearest one, so a value above
    // maximumPolyphony builds exactly maximumPolyphony voices.
    const int count = std::clamp (settings.polyphony.load(), minimumPolyphony, maximumPolyphony);
    const bool streaming = settings.diskStreaming != 0;
    voices.reserve (static_cast<std::size_t> (count));
    voiceTable = std::make_unique<ZVoice*[]> (static_cast<std::size_t> (count));
    soundingVoices = std::make_unique<int[]> (static_cast<std::size_t> (count));
    soundingListed = std::make_unique<bool[]> (static_cast<std::size_t> (count));

    for (int i = 0; i < count; ++i)
    {
        // Stream buffers are sized from the settings at build time, so changing streaming or its
        // buffer settings takes effect only after a rebuild.
        if (streaming)
        {
            auto voice = std::make_unique<ZDSVoice> (*this);
            ZDSVoice::allocateStreamBuffers (*voice, settings);
            voices.push_back (std::move (voice));
        }
        else
        {
            voices.push_back (std::make_unique<ZVoice> (*this));
        }

        // The slot in voiceTable and the voice's own pool index agree; addSoundingVoice relies on
        // this match.
        voiceTable[static_cast<std::size_t> (i)] = voices.back().get();
        voices.back()->setPoolIndex (i);
    }

    voiceCount = count;
    streamingVoices = streaming;
}

void ZInstrument::deleteVoices()
{
    const std::lock_guard<std::recursive_mutex> model (modelLock);
    platform::ScopedLock service (serviceLock);
    deleteVoicesLocked();
}

void ZInstrument::deleteVoicesLocked()
{
    for (auto& voice : voices)
        voice->stop();

    // The counts drop to zero together with the arrays they bound.
    voiceCount = 0;
    soundingCount = 0;
    soundingVoices.reset();
    soundingListed.reset();
    voiceTable.reset();
    voices.clear();
    streamingVoices = false;
}

void ZInstrument::stopAllVoices()
{
    stopAllVoicesLocked();
}

void ZInstrument::stopAllVoicesLocked()
{
    for (int i = 0; i < voiceCount; ++i)
        if (voiceTable[i]->isActive())
            voiceTable[i]->stop();
}

void ZInstrument::releaseVoices (bool onlySustained, bool fast)
{
    releaseVoicesLocked (onlySustained, fast);
}

void ZInstrument::releaseVoicesLocked (bool onlySustained, bool fast)
{
    // Releases are ignored while the engine is being destroyed.
    if (destroying)
        return;

    for (int i = 0; i < voiceCount; ++i)
    {
        ZVoice& voice = *voiceTable[i];
        if (! voice.isActive() || (onlySustained && ! voice.isSustained()))
            continue;

        if (fast)
            voice.fastRelease();
        else
            voice.release();
    }
}

void ZInstrument::addSoundingVoice (const ZVoice& voice) noexcept
{
    const int index = voice.getPoolIndex();
    // Ignored for a voice outside this pool, one not stored at its own index, or one already
    // listed, so a re-target's second start adds no duplicate.
    if (index < 0 || index >= voiceCount || voiceTable[index] != &voice || soundingListed[index])
        return;

    soundingListed[index] = true;
    // One insertion-sort step. With list [1, 5, 7] and index 4, at starts at 3, then 7 and 5 move
    // up one place each, and 4 lands at position 1, giving [1, 4, 5, 7].
    int at = soundingCount++;
    for (; at > 0 && soundingVoices[at - 1] > index; --at)
        soundingVoices[at] = soundingVoices[at - 1];
    soundingVoices[at] = index;
}

void ZInstrument::renderVoices (float* const* channels, int numChannels, int start)
{
    int kept = 0;

    for (int s = 0; s < soundingCount; ++s)
    {
        const int j = soundingVoices[s];
        ZVoice& voice = *voiceTable[j];

        // A voice that takes up a pending note mixes from that frame on into its new zone's output pair.
        for (int k = 0; k < run.frames && voice.isActive();)
        {
            const ZZone* before = voice.getZone();
            const int next = voice.renderRun (k, run.frames, voiceLeft, voiceRight);
            const ZZone* after = voice.getZone();

            // When the zone changed, the last rendered frame (next - 1) is the pending note's
            // first frame, so only that frame goes to the new zone's bus. For example, with k 0
            // and next 10, frames 0 to 8 go to the old bus and frame 9 to the new one.
            if (after != before)
            {
                mixVoiceRun (channels, numChannels, start, k, next - 1, before);
                mixVoiceRun (channels, numChannels, start, next - 1, next, after);
            }
            else
            {
                mixVoiceRun (channels, numChannels, start, k, next, after);
            }
            k = next;
        }

        // Compacts the list in place and keeps its order; an ended voice is unmarked so it can be
        // listed again.
        if (voice.isActive())
            soundingVoices[kept++] = j;
        else
            soundingListed[j] = false;
    }

    soundingCount = kept;
}

void ZInstrument::mixVoiceRun (float* const* channels, int numChannels, int start, int from, int to,
                               const ZZone* zone) noexcept
{
    // A voice without a zone, or with a zone outside any group, mixes into bus 0.
    const ZGroup* group = zone != nullptr ? zone->getGroup() : nullptr;
    const int bus = group != nullptr ? group->settings.outputBus.load() : 0;

    addVoiceRun (channels, numChannels, start, from, to, voiceLeft, voiceRight,
                 { run.outputGain, run.panLeft, run.panRight, run.steadyOutputGains }, bus);
}
