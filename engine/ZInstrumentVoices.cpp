#include <algorithm>

#include "engine/RenderMix.h"
#include "engine/ZDSVoice.h"
#include "engine/ZGroup.h"
#include "engine/ZInstrument.h"
#include "engine/ZZone.h"

void ZInstrument::rebuildVoicePool()
{
    const std::lock_guard<std::recursive_mutex> model (modelLock);
    platform::ScopedLock service (serviceLock);
    deleteVoicesLocked();

    const int count = std::clamp (settings.polyphony.load(), minimumPolyphony, maximumPolyphony);
    const bool streaming = settings.diskStreaming != 0;
    voices.reserve (static_cast<std::size_t> (count));
    voiceTable = std::make_unique<ZVoice*[]> (static_cast<std::size_t> (count));

    for (int i = 0; i < count; ++i)
    {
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

        voiceTable[static_cast<std::size_t> (i)] = voices.back().get();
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

    voiceCount = 0;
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

void ZInstrument::renderVoices (float* const* channels, int numChannels, int index)
{
    const OutputGains gains { outputGain, panLeftGain, panRightGain };

    for (int j = 0; j < voiceCount; ++j)
    {
        ZVoice& voice = *voiceTable[j];
        float left = 0.0f, right = 0.0f;

        if (voice.render (left, right))
        {
            const ZGroup* group = voice.getZone()->getGroup();
            const int bus = group != nullptr ? group->settings.outputBus.load() : 0;
            addVoiceFrame (channels, numChannels, index, left, right, gains, bus);
        }
    }
}
