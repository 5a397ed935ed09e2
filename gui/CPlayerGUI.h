#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <juce_audio_utils/juce_audio_utils.h>

#include "gui/CPlayerKeyboard.h"
#include "gui/RFader.h"
#include "gui/RLevelMeter.h"

class ZInstrument;

// Who hears the surface's controls: the editor, or nobody when a pointer is null. of (editor) takes every interface
// from one object that implements them all.
struct PlayerSurfaceListeners
{
    juce::Slider::Listener* knobs = nullptr;
    juce::ComboBox::Listener* combos = nullptr;
    juce::Button::Listener* buttons = nullptr;
    RFaderDelegate* faders = nullptr;
    juce::MouseListener* labels = nullptr;
    juce::MidiKeyboardState::Listener* keyboardState = nullptr;

    template <typename Editor>
    static PlayerSurfaceListeners of (Editor* editor)
    {
        if (editor == nullptr)
            return {};
        return { editor, editor, editor, editor, editor, editor };
    }
};

// What a surface without an engine is built from: the layout text, the background image's bytes (none: the built-in
// background) and the accent colour (ARGB) that stands for the instrument's.
struct PlayerLayoutSource
{
    std::string layoutXml;
    juce::MemoryBlock imageData;
    std::uint32_t accentColour = 0;
};

// The instrument's control surface: the background image and the controls that the layout XML describes. Each
// control carries its layout attributes as component properties ("1" image key, "2" control id, "9" group mask,
// "10" note, ...), by which the editor binds it. Message thread only.
class CPlayerGUI : public juce::Component
{
public:
    // Limits on what a layout may ask for; anything beyond is left out or clamped.
    static constexpr int maximumControls = 4096;
    static constexpr int maximumSurfaceSide = 8192;
    static constexpr int maximumControlCoordinate = 16384;
    // Layout images that one build may decode, in pixels by their headers (128 MiB as ARGB; with the largest
    // background, well under a second of decoding): images beyond it are skipped.
    static constexpr std::int64_t maximumLayoutImagePixels = 32 * 1024 * 1024;

    // Copies the engine's layoutXml, imageData, imageSize and accentColour at each buildLayout().
    CPlayerGUI (ZInstrument* engine, PlayerSurfaceListeners listeners);
    // Builds from a fixed source instead of an engine.
    explicit CPlayerGUI (PlayerLayoutSource source, PlayerSurfaceListeners listeners = {});
    ~CPlayerGUI() override;

    // Where the build's message boxes go (title, text); by default an asynchronous native box with an "OK" button.
    using ErrorReporter = std::function<void (const juce::String& title, const juce::String& text)>;
    void setErrorReporter (ErrorReporter reporter) { errorReporter = std::move (reporter); }

    // Rebuilds the whole surface from the present layout and image.
    void buildLayout();
    // Rebuilds it from a copy taken earlier (the engine need not be held meanwhile).
    void buildLayout (const PlayerLayoutSource& from);
    // A copy of what the engine's surface is built from; taken while the engine is held.
    static PlayerLayoutSource sourceOf (const ZInstrument& engine);
    // The built-in surface: the default layout and skin, without an instrument's accent colour.
    static PlayerLayoutSource builtInSource();
    // Deletes every control and drops the layout images.
    void clearControls();

    // The control for one layout element, appended to its list; null for a tag that names no control.
    juce::Component* createControl (const juce::XmlElement& element);
    void applyBounds (juce::Component& c, const juce::XmlElement& e, int defaultWidth, int defaultHeight);
    void applyJustification (juce::Component& c, const juce::XmlElement& e);
    void applyFont (juce::Component& c, const juce::XmlElement& e);
    void applyRange (juce::Component& c, const juce::XmlElement& e);
    void applyNoteNumber (juce::Component& c, const juce::XmlElement& e);
    void applyColours (juce::Component& c, const juce::XmlElement& e);
    void applyText (juce::Component& c, const juce::XmlElement& e);
    void applyToggleFlag (juce::Component& c, const juce::XmlElement& e);
    void applyControlId (juce::Component& c, const juce::XmlElement& e);
    void applyFrameCount (juce::Component& c, const juce::XmlElement& e);
    void applyComboItems (juce::ComboBox& box, const juce::XmlElement& e);

    // The first layout image whose key is `key`; a null image when none has it.
    juce::Image findImage (int key) const;
    // Drops the layout images that no knob, button, meter or fader names in its property "1".
    void purgeUnusedImages();

    // The colour ids a layout element may set; the attribute of id n is named n + 100.
    static const std::array<int, 15>& themableColourIds();

    juce::MidiKeyboardState& getKeyboardState() noexcept { return keyboardState; }
    const juce::OwnedArray<CPlayerKeyboard>& getKeyboards() const noexcept { return keyboards; }
    const juce::OwnedArray<juce::Label>& getLabels() const noexcept { return labels; }
    const juce::OwnedArray<juce::Slider>& getKnobs() const noexcept { return knobs; }
    const juce::OwnedArray<juce::ComboBox>& getCombos() const noexcept { return combos; }
    const juce::OwnedArray<juce::Button>& getButtons() const noexcept { return buttons; }
    const juce::OwnedArray<RFader>& getFaders() const noexcept { return faders; }
    const juce::OwnedArray<RLevelMeter>& getMeters() const noexcept { return meters; }
    const juce::Array<juce::Image>& getImages() const noexcept { return images; }
    const juce::Image& getBackgroundImage() const noexcept { return backgroundImage; }
    const juce::String& getWebsite() const noexcept { return website; }

    //==================================================================================================================
    void paint (juce::Graphics& g) override;
    void mouseDoubleClick (const juce::MouseEvent&) override {}

private:
    void readImages (const juce::XmlElement& imagesElement);
    void reportError (const juce::String& title, const juce::String& text);
    // The size of a surface whose layout did not build: the previous one, or the defaults when there was none.
    void keepUsableSize();

    juce::MidiKeyboardState keyboardState;
    juce::OwnedArray<CPlayerKeyboard> keyboards;
    juce::OwnedArray<juce::Label> labels;
    juce::OwnedArray<juce::Slider> knobs;
    juce::OwnedArray<juce::ComboBox> combos;
    juce::OwnedArray<juce::Button> buttons;
    juce::OwnedArray<RFader> faders;
    juce::OwnedArray<RLevelMeter> meters;
    juce::Array<juce::Image> images;
    std::vector<int> imageKeys; // the key of each of images: its tag name as a number
    juce::Image backgroundImage;
    juce::String website;
    ZInstrument* engine = nullptr;
    PlayerLayoutSource source;
    PlayerSurfaceListeners listeners;
    ErrorReporter errorReporter;
    std::int64_t layoutImagePixels = 0;
    std::uint32_t accentColour = 0;  // ARGB, of the last build

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CPlayerGUI)
};
