#pragma once

#include <atomic>

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/SharedField.h"

class CKVT;

// What the three host parameter classes share: a host change reaches the engine at once when the engine is free,
// otherwise it waits here (pending) until whoever holds the engine lets it go, and the host's last value wins.
class CKVTHostParameter
{
public:
    virtual ~CKVTHostParameter() = default;

    // Writes the parameter's current value into its engine setting and runs the recomputation that depends on it.
    // Called with the engine lock held.
    virtual void applyToEngine() = 0;

    std::atomic<bool> pending { false };
};

// An instrument or effect setting in real units.
class CKVTParameter : public juce::AudioParameterFloat,
                      public CKVTHostParameter
{
public:
    CKVTParameter (CKVT& owner, int id, const juce::String& name, const juce::String& label, float minimum, float maximum,
                   float defaultValue, SharedField<float>* target);
    ~CKVTParameter() override;

    void applyToEngine() override;

private:
    void valueChanged (float newValue) override;

    SharedField<float>* target;
    CKVT* owner;
    float engineScale;  // 1000 for "Glide Time": seconds on the host side, milliseconds in the engine
};

// An effect's on/off switch.
class CKVTBoolParameter : public juce::AudioParameterBool,
                          public CKVTHostParameter
{
public:
    CKVTBoolParameter (CKVT& owner, int id, const juce::String& name, bool defaultValue, SharedField<std::int32_t>* target);
    ~CKVTBoolParameter() override;

    void applyToEngine() override;

private:
    void valueChanged (bool newValue) override;

    SharedField<std::int32_t>* target;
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

    void applyToEngine() override;

private:
    void valueChanged (float newValue) override;

    CKVT* owner;
    int groupIndex;
    int type;
};
