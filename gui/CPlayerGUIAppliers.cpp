// The attribute appliers of the layout builder: each applies its attributes to a control and records them as the
// control's properties.
#include <cmath>
#include <limits>

#include "gui/CKnob.h"
#include "gui/CPlayerGUI.h"
#include "gui/PlayerComboItems.h"
#include "gui/RVUMeter.h"

namespace
{
// Coordinates may be negative but stay within ±16384; sizes are kept to 0..16384, so a negative
// width or height from the layout becomes zero.
constexpr int coordinateLimit = CPlayerGUI::maximumControlCoordinate;

int clampCoordinate (int v) { return juce::jlimit (-coordinateLimit, coordinateLimit, v); }
int clampSize (int v) { return juce::jlimit (0, coordinateLimit, v); }

// A control id of digits only that fits an int; larger ones stay text rather than wrap onto another id.
bool readDigitsId (const juce::String& text, int& id)
{
    // Signs, spaces and any other non-digit make the text stay text, as does an empty string.
    if (text.isEmpty() || ! text.containsOnly ("0123456789"))
        return false;

    // Leading zeros are dropped before the length test, so "0000000000042" still reads as 42; "0"
    // trims to an empty string, which reads as 0.
    const auto significant = text.trimCharactersAtStart ("0");
    // More than ten significant digits cannot fit an int; ten-digit values are checked against the
    // int maximum next, so "2147483648" stays text.
    if (significant.length() > 10)
        return false;

    const auto value = significant.getLargeIntValue();
    if (value > std::numeric_limits<int>::max())
        return false;

    id = (int) value;
    return true;
}
} // namespace

void CPlayerGUI::applyBounds (juce::Component& c, const juce::XmlElement& e, int defaultWidth, int defaultHeight)
{
    // A missing x or y is 0, and a missing width or height takes the default the caller passes for
    // the control kind.
    c.setBounds (clampCoordinate (e.getIntAttribute ("x", 0)), clampCoordinate (e.getIntAttribute ("y", 0)),
                 clampSize (e.getIntAttribute ("width", defaultWidth)),
                 clampSize (e.getIntAttribute ("height", defaultHeight)));
}

void CPlayerGUI::applyJustification (juce::Component& c, const juce::XmlElement& e)
{
    if (auto* label = dynamic_cast<juce::Label*> (&c))
    {
        // Only labels take a justification, and only they record property "5"; the other appliers
        // record their attributes on every control.
        const auto justification = e.getIntAttribute ("5", 0);
        label->setJustificationType (juce::Justification (justification));
        label->getProperties().set ("5", justification);
    }
}

void CPlayerGUI::applyFont (juce::Component& c, const juce::XmlElement& e)
{
    const auto name = e.getStringAttribute ("6", "<Sans-Serif>");
    auto height = e.getDoubleAttribute ("7", 12.0);
    // A height of NaN or infinity falls back to 12, so the font and the recorded property "7" both
    // stay finite; name and height are recorded on every control, but the font is set only on
    // labels.
    if (! std::isfinite (height))
        height = 12.0;

    if (auto* label = dynamic_cast<juce::Label*> (&c))
        label->setFont (juce::Font (name, (float) height, juce::Font::plain));

    c.getProperties().set ("6", name);
    c.getProperties().set ("7", height);
}

void CPlayerGUI::applyRange (juce::Component& c, const juce::XmlElement& e)
{
    const auto text = e.getStringAttribute ("4");
    if (text.isEmpty())
        return;

    // "4" is "first,second": "36,96" gives 36 and 96, while "48" gives 48 and 0, which the
    // keyboard puts in order as 0..48. A meter takes the pair as its lowest and highest dB.
    const auto first = text.upToFirstOccurrenceOf (",", false, false).getIntValue();
    const auto second = text.fromFirstOccurrenceOf (",", false, false).getIntValue();

    if (auto* keyboard = dynamic_cast<CPlayerKeyboard*> (&c))
        keyboard->setAvailableRange (first, second);
    else if (auto* meter = dynamic_cast<RLevelMeter*> (&c))
    {
        meter->setMinDb ((float) first);
        meter->setMaxDb ((float) second);
    }
    c.getProperties().set ("4", text);
}

void CPlayerGUI::applyNoteNumber (juce::Component& c, const juce::XmlElement& e)
{
    const auto text = e.getStringAttribute ("10");
    // Only buttons keep a note number; other controls ignore the attribute.
    if (text.isEmpty() || dynamic_cast<juce::Button*> (&c) == nullptr)
        return;

    const auto note = text.getIntValue();
    // Text that reads as 0, such as "0" or "abc", is stored as note 60.
    c.getProperties().set ("10", note != 0 ? note : 60);
}

void CPlayerGUI::applyColours (juce::Component& c, const juce::XmlElement& e)
{
    for (const auto id : themableColourIds())
    {
        // Colour id n is read from the attribute named n + 100, in decimal.
        const auto name = juce::String (id + 100);
        const auto text = e.getStringAttribute (name);
        if (text.isEmpty())
            continue;

        // The attribute is read as hexadecimal and written back through toHexString, so the stored
        // property is the parsed value rather than the text as written.
        const auto argb = (juce::uint32) text.getHexValue32();
        c.setColour (id, juce::Colour (argb));
        c.getProperties().set (name, juce::String::toHexString (argb));
    }
}

void CPlayerGUI::applyText (juce::Component& c, const juce::XmlElement& e)
{
    // A missing "8" gives empty text, which clears the caption and is still recorded.
    const auto text = e.getStringAttribute ("8");
    if (auto* button = dynamic_cast<juce::Button*> (&c))
        button->setButtonText (text);
    else if (auto* label = dynamic_cast<juce::Label*> (&c))
        label->setText (text, juce::dontSendNotification);
    c.getProperties().set ("8", text);
}

void CPlayerGUI::applyToggleFlag (juce::Component& c, const juce::XmlElement& e)
{
    // "3" means something different for each kind of control, and a missing attribute is false,
    // which leaves faders vertical.
    const auto on = e.getBoolAttribute ("3");
    if (auto* button = dynamic_cast<juce::Button*> (&c))
        button->setClickingTogglesState (on);
    else if (auto* keyboard = dynamic_cast<CPlayerKeyboard*> (&c))
        keyboard->setShowOctaveLabels (on);
    else if (auto* meter = dynamic_cast<RLevelMeter*> (&c))
        meter->setOpacityMode (on);
    else if (auto* fader = dynamic_cast<RFader*> (&c))
        fader->setVertical (! on);
    c.getProperties().set ("3", on);
}

void CPlayerGUI::applyControlId (juce::Component& c, const juce::XmlElement& e)
{
    // The default "-1" records no group mask at all.
    const auto mask = e.getStringAttribute ("9", "-1");
    if (mask != "-1")
        c.getProperties().set ("9", mask);

    const auto text = e.getStringAttribute ("2");
    int id = 0;
    // A digits-only id is stored as an int, any other non-empty id as text; an empty id stores
    // nothing.
    if (readDigitsId (text, id))
    {
        c.getProperties().set ("2", id);
        if (auto* keyboard = dynamic_cast<CPlayerKeyboard*> (&c))
            keyboard->setMidiChannel (juce::jlimit (1, 16, id));
    }
    else if (text.isNotEmpty())
        c.getProperties().set ("2", text);
}

void CPlayerGUI::applyFrameCount (juce::Component& c, const juce::XmlElement& e)
{
    // A missing or zero "11" leaves the control alone and records no property.
    const auto frames = e.getIntAttribute ("11", 0);
    if (frames == 0)
        return;

    if (auto* vu = dynamic_cast<RVUMeter*> (&c))
        vu->setNumFrames (frames);
    else if (auto* knob = dynamic_cast<CKnob*> (&c))
        knob->setNumFrames (frames);
    c.getProperties().set ("11", frames);
}

void CPlayerGUI::applyComboItems (juce::ComboBox& box, const juce::XmlElement& e)
{
    // The id must be recorded first, because the items are chosen by the property it sets.
    applyControlId (box, e);

    const auto& id = box.getProperties()["2"];
    // Text ids get no items.
    if (! id.isInt())
        return;

    const auto items = playerComboItems ((int) id);
    for (int i = 0; i < items.size(); ++i)
        box.addItem (items[i], i + 1);
}
