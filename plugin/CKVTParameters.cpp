#include "plugin/CKVTParameters.h"

#include <cmath>

#include "engine/ZGroup.h"
#include "plugin/CKVT.h"

CKVTParameter::CKVTParameter (CKVT& ownerToUse, int id, const juce::String& parameterName, const juce::String& parameterLabel, float minimum,
                              float maximum, float defaultValue, SharedField<float>* targetToUse)
    : juce::AudioParameterFloat (juce::ParameterID (juce::String (id), 0), parameterName,
                                 juce::NormalisableRange<float> (minimum, maximum, 0.0f, 1.0f), defaultValue,
                                 juce::AudioParameterFloatAttributes().withLabel (parameterLabel)),
      target (targetToUse),
      owner (&ownerToUse),
      engineScale (id == 1 ? 1000.0f : 1.0f)
{
    if (id == 1 || id == 10)
        range.skew = 0.2f;
}

CKVTParameter::~CKVTParameter() = default;

void CKVTParameter::valueChanged (float)
{
    owner->hostParameterChanged (*this);
}

void CKVTParameter::applyToEngine()
{
    const float newValue = get();
    if (target == nullptr || ! std::isfinite (newValue))
        return;

    *target = newValue * engineScale;
    owner->getEngine().updateParameters();
}

//======================================================================================================================
CKVTBoolParameter::CKVTBoolParameter (CKVT& ownerToUse, int id, const juce::String& parameterName, bool defaultValue,
                                      SharedField<std::int32_t>* targetToUse)
    : juce::AudioParameterBool (juce::ParameterID (juce::String (id), 0), parameterName, defaultValue),
      target (targetToUse),
      owner (&ownerToUse)
{
}

CKVTBoolParameter::~CKVTBoolParameter() = default;

void CKVTBoolParameter::valueChanged (bool)
{
    owner->hostParameterChanged (*this);
}

void CKVTBoolParameter::applyToEngine()
{
    if (target == nullptr)
        return;

    *target = get() ? 1 : 0;
    owner->getEngine().updateParameters();
}

//======================================================================================================================
CKVTGroupParameter::CKVTGroupParameter (CKVT& ownerToUse, int typeToUse, const juce::String& parameterName, const juce::String& parameterLabel,
                                        float minimum, float maximum, float defaultValue, int groupIndexToUse)
    : juce::AudioParameterFloat (juce::ParameterID (juce::String (groupIndexToUse) + " " + juce::String (typeToUse), 0), parameterName,
                                 juce::NormalisableRange<float> (minimum, maximum, 0.0f, 1.0f), defaultValue,
                                 juce::AudioParameterFloatAttributes().withLabel (parameterLabel)),
      owner (&ownerToUse),
      groupIndex (groupIndexToUse),
      type (typeToUse)
{
}

CKVTGroupParameter::~CKVTGroupParameter() = default;

void CKVTGroupParameter::valueChanged (float)
{
    owner->hostParameterChanged (*this);
}

void CKVTGroupParameter::applyToEngine()
{
    auto& engine = owner->getEngine();
    const float newValue = get();
    if (type < 100 || groupIndex < 0 || groupIndex >= engine.getNumGroups() || ! std::isfinite (newValue))
        return;

    auto* group = engine.getGroup (groupIndex);
    if (group == nullptr)
        return;

    auto& groupSettings = group->settings;
    switch (type)
    {
        case 100: groupSettings.gainDb = newValue; break;
        case 101: groupSettings.attack = newValue; break;
        case 102: groupSettings.decay = newValue; break;
        case 103: groupSettings.sustain = newValue; break;
        case 104: groupSettings.release = newValue; break;
        case 106: groupSettings.pan = newValue; break;
        case 107: groupSettings.tune = newValue; break;
        default: return;
    }

    group->updateZones();
}
