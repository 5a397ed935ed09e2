/*
 * Builds the player surface from a layout source: an instrument's layout XML and images, a fixed
 * source or the built-in layout. buildLayout clears the old controls and claims a read of the
 * source from the shared LayoutReads. It waits up to buildWaitMs for the read, and otherwise polls
 * it on a 10 ms timer until it ends or uses readTimeLimitMs of CPU time. applyLayout makes one
 * control per known child element, up to maximumControls, sets its attributes and keeps only the
 * images the controls use. Every outcome ends in notifyBuilt.
 */
#include "gui/CPlayerGUI.h"

#include "engine/DefaultLayout.h"
#include "engine/ZInstrument.h"
#include "gui/CKnob.h"
#include "gui/PlayerSkin.h"
#include "gui/RVUMeter.h"

namespace
{
constexpr std::uint32_t surfaceGrey = 0xFFD3D3D3;
constexpr int defaultSurfaceWidth = 600, defaultSurfaceHeight = 250;

// An element's image key is its "1" attribute, with -1 for none; controls keep the same key in
// their "1" property.
int readImageKey (const juce::XmlElement& e) { return e.getIntAttribute ("1", -1); }

// Missing, zero or negative sides take the default, so width="0" gives 600; larger sides are cut
// to maximumSurfaceSide.
int surfaceSide (const juce::XmlElement& root, const char* name, int defaultSide)
{
    const auto side = root.getIntAttribute (name, defaultSide);
    return side > 0 ? juce::jmin (side, CPlayerGUI::maximumSurfaceSide) : defaultSide;
}
} // namespace

CPlayerGUI::CPlayerGUI (ZInstrument* engineToUse, PlayerSurfaceListeners editorListeners)
    : engine (engineToUse), listeners (editorListeners)
{
    // The editor's listener hears every note on this surface's keyboard state until destruction.
    if (listeners.keyboardState != nullptr)
        keyboardState.addListener (listeners.keyboardState);

    setColour (juce::Slider::backgroundColourId, juce::Colour (surfaceGrey));
    setOpaque (true);
}

// With no engine, buildLayout always reads this stored source.
CPlayerGUI::CPlayerGUI (PlayerLayoutSource fixedSource, PlayerSurfaceListeners editorListeners)
    : CPlayerGUI (nullptr, editorListeners)
{
    source = std::move (fixedSource);
    accentColour = source.accentColour;
}

CPlayerGUI::~CPlayerGUI()
{
    // Children are detached before the owning arrays delete them, and the keyboard listener is
    // removed last.
    for (int i = getNumChildComponents(); --i >= 0;)
        removeChildComponent (i);
    clearControls();

    if (listeners.keyboardState != nullptr)
        keyboardState.removeListener (listeners.keyboardState);
}

const std::array<int, 15>& CPlayerGUI::themableColourIds()
{
    static const std::array<int, 15> ids {
        juce::Slider::rotarySliderOutlineColourId,
        juce::Slider::rotarySliderFillColourId,
        juce::TextButton::buttonColourId,
        juce::TextButton::buttonOnColourId,
        juce::Label::textColourId,
        juce::MidiKeyboardComponent::whiteNoteColourId,
        juce::MidiKeyboardComponent::blackNoteColourId,
        juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId,
        juce::MidiKeyboardComponent::keyDownOverlayColourId,
        juce::MidiKeyboardComponent::keySeparatorLineColourId,
        juce::ComboBox::textColourId,
        juce::ComboBox::outlineColourId,
        juce::ComboBox::buttonColourId,
        juce::ComboBox::arrowColourId,
        juce::ComboBox::backgroundColourId,
    };
    return ids;
}

PlayerLayoutSource CPlayerGUI::sourceOf (const ZInstrument& e)
{
    PlayerLayoutSource copy;
    copy.accentColour = e.settings.accentColour.load();
    // A failed copy leaves an empty source flagged outOfMemory, which buildLayout turns into the
    // out-of-memory layout without claiming a read.
    try
    {
        copy.layoutXml = e.layoutXml;
        if (e.imageData != nullptr && e.imageSize > 0)
            copy.imageData.append (e.imageData.get(), (std::size_t) e.imageSize);
    }
    catch (const std::bad_alloc&)
    {
        copy.layoutXml = {};
        copy.imageData = {};
        copy.outOfMemory = true;
    }
    return copy;
}

PlayerLayoutSource CPlayerGUI::builtInSource()
{
    PlayerLayoutSource builtIn;
    builtIn.layoutXml.assign (reinterpret_cast<const char*> (tansyDefaultLayoutXml), tansyDefaultLayoutXmlSize);
    return builtIn;
}

void CPlayerGUI::reportError (const juce::String& title, const juce::String& text)
{
    if (errorReporter)
        errorReporter (title, text);
    else
        juce::NativeMessageBox::showMessageBoxAsync (juce::MessageBoxIconType::NoIcon, title, text);
}

void CPlayerGUI::keepUsableSize()
{
    // A zero or negative size falls back to 600 by 250 so the surface stays visible after a failed
    // build.
    if (getWidth() <= 0 || getHeight() <= 0)
        setBounds (getX(), getY(), defaultSurfaceWidth, defaultSurfaceHeight);
}

void CPlayerGUI::buildLayout()
{
    buildLayout (engine != nullptr ? sourceOf (*engine) : source);
}

void CPlayerGUI::buildLayout (const PlayerLayoutSource& from)
{
    // Stopping the timer first keeps a poll for an earlier read from applying it over this build.
    stopTimer();
    for (int i = getNumChildComponents(); --i >= 0;)
        removeChildComponent (i);
    clearControls();

    buildAccentColour = from.accentColour;
    std::unique_ptr<LayoutReads::Claim> claim;
    try
    {
        if (reads == nullptr)
            reads = std::make_shared<LayoutReads>();
        // Claimed before the earlier claims go, so that a read of the same layout goes on.
        if (! from.outOfMemory)
            claim = reads->claim (from);
    }
    catch (const std::bad_alloc&)
    {
    }
    // Replacing reading releases the earlier claim only now, after the new one exists. A missing
    // claim, for lack of memory, leads to the out-of-memory layout.
    reading = std::move (claim);
    shown.reset();
    if (reading == nullptr)
    {
        applyLayout (LayoutReader::readWithoutMemory());
        notifyBuilt();
        return;
    }
    if (reading->waitFor (buildWaitMs.load()))
    {
        takeReading();
        return;
    }

    // The surface follows when the read ends; meanwhile it shows the instrument's colour.
    accentColour = buildAccentColour;
    backgroundImage = {};
    keepUsableSize();
    repaint();
    startTimer (10);
}

// Returns true when no read is pending or it ends within timeoutMs; false leaves the timer
// polling.
bool CPlayerGUI::finishBuild (int timeoutMs)
{
    if (reading == nullptr)
        return true;
    if (! reading->waitFor (timeoutMs))
        return false;
    stopTimer();
    takeReading();
    return true;
}

void CPlayerGUI::timerCallback()
{
    // Until a Linux host attaches the editor, JUCE may run timers on a thread of its own.
    if (std::this_thread::get_id() != ownThread)
        return;

    if (reading == nullptr)
    {
        stopTimer();
        return;
    }
    if (reading->isDone())
    {
        stopTimer();
        takeReading();
        return;
    }
    // The limit counts the read's CPU time, not wall time: 0.25 CPU seconds count as 250 ms.
    if (reading->cpuSeconds() * 1000.0 < readTimeLimitMs)
        return;

    stopTimer();
    // Dropping the read gives up its claim, and the surface keeps its size and accent colour.
    reading.reset();
    reportError ("Layout XML Format Error", "Reading the layout took longer than "
                                                + juce::String (readTimeLimitMs / 1000.0, 1) + " seconds");
    keepUsableSize();
    repaint();
    notifyBuilt();
}

void CPlayerGUI::takeReading()
{
    // result() is null when the read stopped without a layout.
    const auto layout = reading->result();
    // Claimed for as long as the surface shows it: another build of the same layout meanwhile takes it.
    shown = std::move (reading);
    if (layout != nullptr)
    {
        applyLayout (*layout);
    }
    else
    {
        // The read stopped unused: the plug-in is going.
        keepUsableSize();
        repaint();
    }
    notifyBuilt();
}

void CPlayerGUI::notifyBuilt()
{
    if (onBuilt)
        onBuilt();
}

void CPlayerGUI::applyLayout (const LayoutReader::ReadLayout& layout)
{
    // The background is chosen before the checks, so a layout that fails them still shows the
    // background it read.
    backgroundImage = layout.builtInBackground ? PlayerSkin::background() : layout.background;
    auto& root = layout.root;

    if (layout.outOfMemory)
    {
        reportError ("Layout XML Format Error", LayoutReader::outOfMemoryText());
        keepUsableSize();
        repaint();
        return;
    }
    if (root == nullptr)
    {
        reportError ("Layout XML Format Error", layout.parseError);
        keepUsableSize();
        repaint();
        return;
    }
    // The root must be a Player element, in any letter case.
    if (! root->getTagName().equalsIgnoreCase ("Player"))
    {
        reportError ("Tansy Sampler Player", "No Player Node found");
        keepUsableSize();
        repaint();
        return;
    }

    setBounds (getX(), getY(), surfaceSide (*root, "width", defaultSurfaceWidth),
               surfaceSide (*root, "height", defaultSurfaceHeight));
    website = root->getStringAttribute ("website");

    int controlCount = 0;
    std::size_t imagesElements = 0;
    for (auto* element : root->getChildIterator())
    {
        // The n-th Images element takes the n-th list of decoded images, each tagged with its path
        // and "2x" flag for CKnob and later lookups.
        if (element->getTagName().equalsIgnoreCase ("Images"))
        {
            // A control sees the images of the "Images" elements before it.
            if (imagesElements < layout.images.size())
                for (const auto& decoded : layout.images[imagesElements])
                {
                    auto image = decoded.image;
                    image.getProperties()->set ("path", decoded.tag);
                    image.getProperties()->set ("2x", decoded.twoX);
                    images.add (image);
                    imageKeys.push_back (decoded.key);
                }
            ++imagesElements;
            continue;
        }
        // Past maximumControls, control elements are skipped while Images elements still load.
        if (controlCount >= maximumControls)
            continue;

        auto* c = createControl (*element);
        if (c == nullptr)
            continue;

        ++controlCount;
        const bool isCombo = dynamic_cast<juce::ComboBox*> (c) != nullptr;
        // Default bounds are 100x20 for combo boxes and 50x50 for every other control.
        applyBounds (*c, *element, isCombo ? 100 : 50, isCombo ? 20 : 50);
        applyJustification (*c, *element);
        applyFont (*c, *element);
        applyRange (*c, *element);
        applyNoteNumber (*c, *element);
        applyColours (*c, *element);
        applyText (*c, *element);
        applyToggleFlag (*c, *element);
        applyControlId (*c, *element);
        applyFrameCount (*c, *element);
        addAndMakeVisible (c);
    }

    accentColour = buildAccentColour;
    const auto accent = juce::Colour (accentColour);
    setColour (juce::Slider::backgroundColourId, accent);
    // The accent also colours popup-menu highlights through the global default look and feel,
    // unless it is fully transparent.
    if (accent.getAlpha() != 0)
    {
        auto& defaultLookAndFeel = juce::LookAndFeel::getDefaultLookAndFeel();
        defaultLookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, accent);
        defaultLookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, accent.contrasting (1.0f));
    }

    purgeUnusedImages();
    repaint();
}

juce::Component* CPlayerGUI::createControl (const juce::XmlElement& element)
{
    const auto tag = element.getTagName();

    if (tag.equalsIgnoreCase ("Label"))
    {
        auto* label = labels.add (new juce::Label());
        if (listeners.labels != nullptr)
            label->addMouseListener (listeners.labels, false);
        return label;
    }
    if (tag.equalsIgnoreCase ("keyboard"))
    {
        auto* keyboard = keyboards.add (new CPlayerKeyboard (keyboardState));
        keyboard->setScrollButtonsVisible (false);
        keyboard->setShowOctaveLabels (true);
        return keyboard;
    }
    if (tag.equalsIgnoreCase ("knob"))
    {
        const auto key = readImageKey (element);
        juce::Slider* knob = nullptr;
        // A knob without an image key is a plain rotary slider with no "1" property, so
        // purgeUnusedImages counts no key for it.
        if (key == -1)
        {
            knob = knobs.add (new juce::Slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox));
            knob->setRange (0.0, 1.0, 0.0);
            knob->getProperties().remove ("1");
        }
        else
        {
            auto* filmstrip = new CKnob();
            knobs.add (filmstrip);
            filmstrip->setImage (findImage (key));
            filmstrip->getProperties().set ("1", key);
            knob = filmstrip;
        }
        if (listeners.knobs != nullptr)
            knob->addListener (listeners.knobs);
        return knob;
    }
    if (tag.equalsIgnoreCase ("Combo"))
    {
        auto* box = combos.add (new juce::ComboBox());
        applyComboItems (*box, element);
        if (listeners.combos != nullptr)
            box->addListener (listeners.combos);
        return box;
    }
    if (tag.equalsIgnoreCase ("Button"))
    {
        const auto key = readImageKey (element);
        juce::Button* button = nullptr;
        if (key == -1)
        {
            button = buttons.add (new juce::TextButton());
            button->getProperties().remove ("1");
        }
        else
        {
            // A key with no image falls back to the skin's button. The picture's left half is the
            // normal state and its right half the pressed state, so 200x40 gives two 100x40
            // images.
            auto picture = findImage (key);
            if (! picture.isValid())
                picture = PlayerSkin::button();

            const auto half = picture.getWidth() / 2, h = picture.getHeight();
            const auto normal = picture.getClippedImage ({ 0, 0, half, h });
            const auto down = picture.getClippedImage ({ half, 0, half, h });

            auto* imageButton = new juce::ImageButton ("button");
            buttons.add (imageButton);
            imageButton->setImages (false, true, true, normal, 1.0f, {}, {}, 1.0f, {}, down, 1.0f, {}, 0.0f);
            imageButton->getProperties().set ("1", key);
            button = imageButton;
        }
        if (listeners.buttons != nullptr)
            button->addListener (listeners.buttons);
        return button;
    }
    if (tag.equalsIgnoreCase ("fader"))
    {
        const auto key = readImageKey (element);
        // Faders and meters keep their key even when they use the skin's fallback image.
        auto thumb = findImage (key);
        auto* fader = faders.add (new RFader());
        fader->setImage (thumb.isValid() ? thumb : PlayerSkin::faderThumb());
        fader->setDelegate (listeners.faders);
        fader->getProperties().set ("1", key);
        return fader;
    }

    const bool isMeter = tag.equalsIgnoreCase ("meter");
    if (isMeter || tag.equalsIgnoreCase ("vu"))
    {
        const auto key = readImageKey (element);
        auto image = findImage (key);
        RLevelMeter* meter = nullptr;
        if (isMeter)
            meter = meters.add (new RLevelMeter (image.isValid() ? image : PlayerSkin::levelMeter()));
        else
            meter = meters.add (new RVUMeter (image.isValid() ? image : PlayerSkin::vuMeter()));
        meter->getProperties().set ("1", key);
        return meter;
    }
    // An unknown tag makes no control and is not counted.
    return nullptr;
}

juce::Image CPlayerGUI::findImage (int key) const
{
    // The first image stored under the key wins.
    for (std::size_t i = 0; i < imageKeys.size(); ++i)
        if (imageKeys[i] == key)
            return images[(int) i];
    return {};
}

void CPlayerGUI::purgeUnusedImages()
{
    juce::SortedSet<int> usedKeys;
    // Only knobs, buttons, meters and faders carry keys; labels, combos and keyboards use no
    // image.
    const auto collect = [&usedKeys] (const auto& controls) {
        for (auto* c : controls)
            if (const auto* key = c->getProperties().getVarPointer ("1"))
                usedKeys.add ((int) *key);
    };
    collect (knobs);
    collect (buttons);
    collect (meters);
    collect (faders);

    juce::Array<juce::Image> kept;
    std::vector<int> keptKeys;
    for (std::size_t i = 0; i < imageKeys.size(); ++i)
        if (usedKeys.contains (imageKeys[i]))
        {
            kept.add (images[(int) i]);
            keptKeys.push_back (imageKeys[i]);
        }
    // Images and keys are swapped in together so their indexes still match.
    images.swapWith (kept);
    imageKeys.swap (keptKeys);
}

void CPlayerGUI::clearControls()
{
    knobs.clear();
    combos.clear();
    buttons.clear();
    images.clear();
    imageKeys.clear();
    labels.clear();
    keyboards.clear();
    faders.clear();
    meters.clear();
}

void CPlayerGUI::paint (juce::Graphics& g)
{
    // The surface is opaque: grey first, so a translucent accent or background never shows stale pixels.
    g.fillAll (juce::Colour (surfaceGrey));
    // The accent colour is painted over the grey and under the background image.
    g.fillAll (juce::Colour (accentColour));

    if (backgroundImage.isValid())
        g.drawImageWithin (backgroundImage, 0, 0, getWidth(), getHeight(), juce::RectanglePlacement::stretchToFit);
}
