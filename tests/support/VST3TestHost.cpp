/*
 * Hosts one VST3 plug-in for tests. The constructor scans the bundle and keeps its single
 * description, and createInstance builds instances from it. The static helpers set output bus
 * layouts, prepare, render and pump the message loop. enableOutputBuses changes the layout that
 * prepare then uses. render splits a MIDI buffer timed over the whole render into per-block
 * buffers and calls processBlock under the callback lock, with a play head that advances by each
 * block's length.
 */
#include "tests/support/VST3TestHost.h"

namespace
{
    // Reports a fixed 120 bpm, 4/4 transport that is always playing; render moves position forward
    // after each block.
    class FixedPlayHead : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (120.0);
            info.setTimeSignature (TimeSignature { 4, 4 });
            info.setTimeInSamples (position);
            info.setIsPlaying (true);
            return info;
        }

        juce::int64 position = 0;
    };
}

VST3TestHost::VST3TestHost (const juce::File& bundle)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());

    // Zero or several types leave description null, so isValid() is false and createInstance
    // returns null.
    if (types.size() != 1)
    {
        error = "expected one plug-in in " + bundle.getFullPathName() + ", found " + juce::String (types.size());
        return;
    }

    description = std::make_unique<juce::PluginDescription> (*types[0]);
}

std::unique_ptr<juce::AudioPluginInstance> VST3TestHost::createInstance (double sampleRate, int blockSize)
{
    if (description == nullptr)
        return nullptr;

    // On failure the format puts its reason in error, which getError() then returns.
    auto instance = format.createInstanceFromDescription (*description, sampleRate, blockSize, error);
    return instance;
}

bool VST3TestHost::enableOutputBuses (juce::AudioPluginInstance& instance, const juce::Array<int>& buses)
{
    auto layout = instance.getBusesLayout();
    // Every output bus the instance reports is set: stereo if listed in buses, disabled otherwise.
    // setBusesLayout returns false when the plug-in rejects the combination.
    for (int bus = 0; bus < layout.outputBuses.size(); ++bus)
        layout.outputBuses.getReference (bus) = buses.contains (bus) ? juce::AudioChannelSet::stereo()
                                                                      : juce::AudioChannelSet::disabled();
    return instance.setBusesLayout (layout);
}

void VST3TestHost::prepare (juce::AudioPluginInstance& instance, double sampleRate, int blockSize)
{
    instance.setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance.prepareToPlay (sampleRate, blockSize);
}

juce::AudioBuffer<float> VST3TestHost::render (juce::AudioPluginInstance& instance, const juce::MidiBuffer& midi,
                                               int numSamples, int blockSize)
{
    FixedPlayHead playHead;
    instance.setPlayHead (&playHead);

    // processBlock uses one buffer for both inputs and outputs, so it needs the larger channel
    // count; clear() makes every input silent.
    const int channels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> result (channels, numSamples);
    juce::AudioBuffer<float> block (channels, blockSize);

    for (int start = 0; start < numSamples; start += blockSize)
    {
        // For example, numSamples 1000 with blockSize 256 gives blocks of 256, 256, 256 and 232.
        const int length = juce::jmin (blockSize, numSamples - start);
        // avoidReallocating is true, so shrinking for the short last block keeps the existing
        // allocation.
        block.setSize (channels, length, false, false, true);
        block.clear();

        juce::MidiBuffer blockMidi;
        // Events are chosen by their position in the whole render and shifted to block offsets, so
        // an event at 300 with blockSize 256 lands in the second block at offset 44. Events
        // outside 0..numSamples-1 are dropped.
        for (const auto event : midi)
            if (event.samplePosition >= start && event.samplePosition < start + length)
                blockMidi.addEvent (event.getMessage(), event.samplePosition - start);

        {
            // Processing under the instance's callback lock mirrors how a host's audio callback
            // drives it.
            const juce::ScopedLock lock (instance.getCallbackLock());
            instance.processBlock (block, blockMidi);
        }

        for (int c = 0; c < channels; ++c)
            result.copyFrom (c, start, block, c, 0, length);

        playHead.position += length;
    }

    // playHead is a local that dies on return, so the instance must not keep its pointer.
    instance.setPlayHead (nullptr);
    return result;
}

bool VST3TestHost::runUntil (const std::function<bool()>& predicate, int timeoutMs)
{
    // The deadline comes from the millisecond counter. Each pass runs the dispatch loop for up to
    // 5 ms before it tests the predicate again.
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    while (! predicate())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}
