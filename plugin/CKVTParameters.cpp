/*
 * Implements the three host parameter kinds. Each forwards every value change to its owning CKVT,
 * which stamps the change and applies it under the model lock. Each also writes its current value
 * into a settings block through writeValue. Because writeValue works on whatever block it is
 * given, the same code updates the live engine and patches settings copies when state is saved.
 */
#include "plugin/CKVTParameters.h"

#include <cmath>

#include "plugin/CKVT.h"

CKVTParameter::CKVTParameter (CKVT& ownerToUse, int id, const juce::String& parameterName, const juce::String& parameterLabel, float minimum,
                              float maximum, float defaultValue, Target targetToUse)
    : juce::AudioParameterFloat (juce::ParameterID (juce::String (id), 0), parameterName,
                                 juce::NormalisableRange<float> (minimum, maximum, 0.0f, 1.0f), defaultValue,
                                 juce::AudioParameterFloatAttributes().withLabel (parameterLabel)),
      target (targetToUse),
      owner (&ownerToUse),
      engineScale (id == 1 ? 1000.0f : 1.0f)
{
    // The skew is set after construction. At 0.2, half travel maps to 0.5^5 = 0.03125 of the range
    // (about 0.031 s of Glide Time), which gives fine control near the minimum.
    if (id == 1 || id == 10)
        range.skew = 0.2f;
}

CKVTParameter::~CKVTParameter() = default;

void CKVTParameter::valueChanged (float)
{
    // This can run on the audio thread; the owner only stamps the change, marks it pending and
    // tries the lock once.
    owner->hostParameterChanged (*this);
}

bool CKVTParameter::writeValue (ZInstrumentSettings& instrument, ZGroupSettings*) const
{
    const float newValue = get();
    // False means nothing was written, and applyHostParameter then skips the engine update.
    if (target == nullptr || ! std::isfinite (newValue))
        return false;

    // Glide Time 0.25 s becomes 250 in the engine; every other parameter passes through with scale
    // 1.
    instrument.*target = newValue * engineScale;
    return true;
}

//======================================================================================================================
CKVTBoolParameter::CKVTBoolParameter (CKVT& ownerToUse, int id, const juce::String& parameterName, bool defaultValue,
                                      Target targetToUse)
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

bool CKVTBoolParameter::writeValue (ZInstrumentSettings& instrument, ZGroupSettings*) const
{
    if (target == nullptr)
        return false;

    // The switch field is an int32, so the bool is stored as 1 or 0.
    instrument.*target = get() ? 1 : 0;
    return true;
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

bool CKVTGroupParameter::writeValue (ZInstrumentSettings&, ZGroupSettings* group) const
{
    const float newValue = get();
    // group is null when the loaded instrument has no group at this index, so sets beyond the
    // instrument's groups change nothing.
    if (group == nullptr || type < 100 || ! std::isfinite (newValue))
        return false;

    switch (type)
    {
        case 100: group->gainDb = newValue; break;
        case 101: group->attack = newValue; break;
        case 102: group->decay = newValue; break;
        case 103: group->sustain = newValue; break;
        case 104: group->release = newValue; break;
        case 106: group->pan = newValue; break;
        case 107: group->tune = newValue; break;
        // Type 105 and any other unlisted type land here and write nothing.
        default: return false;
    }
    return true;
}
