#pragma once

#include <atomic>
#include <cstdint>

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/ZGroupSettings.h"
#include "engine/ZInstrumentSettings.h"

class CKVT;

// What the three host parameter classes share: a host change reaches the engine at once when the engine is free,
// otherwise it waits here (pending) until whoever holds the engine lets it go, and the host's last value wins.
// Each change also records how many loads and restores had been requested by then, so that a load can put the
// changes made after its request back over the settings it reads.
class CKVTHostParameter
{
public:
    virtual ~CKVTHostParameter() = default;

    // Writes the parameter's current value into its field: of the instrument block, or of `group`, the block of the
    // group it addresses (null when the instrument has no such group). False when it wrote nothing.
    virtual bool writeValue (ZInstrumentSettings& instrument, ZGroupSettings* group) const = 0;

    // The index of the group whose block the parameter writes; -1 for the instrument block.
    virtual int getGroupIndex() const noexcept { return -1; }

    std::atomic<bool> pending { false };
    std::atomic<std::uint64_t> changedAtRequest { 0 };  // the number of requests made by the last change
    std::atomic<std::uint64_t> changeNumber { 0 };      // the processor's count of host changes at the last change
};

// An instrument or effect setting in real units.
class CKVTParameter : public juce::AudioParameterFloat,
                      public CKVTHostParameter
{
public:
    using Target = SharedField<float> ZInstrumentSettings::*;

    CKVTParameter (CKVT& owner, int id, const juce::String& name, const juce::String& label, float minimum, float maximum,
                   float defaultValue, Target target);
    ~CKVTParameter() override;

    bool writeValue (ZInstrumentSettings& instrument, ZGroupSettings* group) const override;

private:
    void valueChanged (float newValue) override;

    Target target;
    CKVT* owner;
    float engineScale;  // 1000 for "Glide Time": seconds on the host side, milliseconds in the engine
};

// An effect's on/off switch.
class CKVTBoolParameter : public juce::AudioParameterBool,
                          public CKVTHostParameter
{
public:
    using Target = SharedField<std::int32_t> ZInstrumentSettings::*;

    CKVTBoolParameter (CKVT& owner, int id, const juce::String& name, bool defaultValue, Target target);
    ~CKVTBoolParameter() override;

    bool writeValue (ZInstrumentSettings& instrument, ZGroupSettings* group) const override;

private:
    void valueChanged (bool newValue) override;

    Target target;
    CKVT* owner;
};

// A setting of the loaded instrument's group groupIndex; the id is "<groupIndex> <type>". Changes nothing while
// the instrument has no such group.
class CKVTGroupParameter : public juce::AudioParameterFloat,
                           public CKVTHostParameter
{
public:
    CKVTGroupParameter (CKVT& owner, int type, const juce::String& name, const juce::String& label, float minimum,
                        float maximum, float defaultValue, int groupIndex);
    ~CKVTGroupParameter() override;

    bool writeValue (ZInstrumentSettings& instrument, ZGroupSettings* group) const override;
    int getGroupIndex() const noexcept override { return groupIndex; }

private:
    void valueChanged (float newValue) override;

    CKVT* owner;
    int groupIndex;
    int type;
};
