#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <juce_audio_utils/juce_audio_utils.h>

#include "gui/CPlayerKeyboard.h"
#include "gui/LayoutReader.h"
#include "gui/LayoutReads.h"
#include "gui/PlayerLayoutSource.h"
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

// The instrument's control surface: the background image and the controls that the layout XML describes. Each
// control carries its layout attributes as component properties ("1" image key, "2" control id, "9" group mask,
// "10" note, ...), by which the editor binds it. Message thread only; the layout is read (parsed, its images
// decoded) on a thread of its own (LayoutReads), and a build waits for that only briefly: a read that takes longer
// leaves the surface empty until it ends, and one whose processor time passes the limit counts as a layout error.
class CPlayerGUI : public juce::Component,
                   private juce::Timer
{
public:
    // Limits on what a layout may ask for; anything beyond is left out or clamped.
    static constexpr int maximumControls = 4096;
    static constexpr int maximumSurfaceSide = 8192;
    static constexpr int maximumControlCoordinate = 16384;
    static constexpr std::int64_t maximumLayoutImagePixels = LayoutReader::maximumLayoutImagePixels;
    // How long buildLayout waits for the read before it returns with the surface to follow, and how much processor
    // time the read may take in all.
    static constexpr int defaultBuildWaitMs = 250;
    static constexpr int defaultReadTimeLimitMs = 10000;
    // For every surface from now on (tests that check a surface right after building it wait for the whole read).
    static void setBuildWait (int ms) noexcept { buildWaitMs = ms; }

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
    // Called once a build's surface is in place, or its layout counted as bad: within buildLayout when the read
    // ended in time, from the message loop otherwise.
    std::function<void()> onBuilt;
    // Whether a build waits for its read.
    bool isReading() const noexcept { return reading != nullptr; }
    // Waits as long as the read takes, then puts the surface in place; false when it took longer than timeoutMs.
    bool finishBuild (int timeoutMs = 600000);
    void setReadTimeLimit (int ms) noexcept { readTimeLimitMs = ms; }
    // Where the surface's layouts are read: the plug-in instance's reads, shared by its editors. A surface without
    // them has reads of its own.
    void setLayoutReads (std::shared_ptr<LayoutReads> instanceReads) { reads = std::move (instanceReads); }
    // What reads a layout, on the reading thread: LayoutReader::read unless set. The surface then has reads of its own.
    void setReadFunction (LayoutReads::ReadFunction function) { reads = std::make_shared<LayoutReads> (std::move (function)); }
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
    void timerCallback() override;
    void applyLayout (const LayoutReader::ReadLayout& layout);
    void takeReading();
    void notifyBuilt();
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
    std::uint32_t accentColour = 0;  // ARGB, of the last build
    std::uint32_t buildAccentColour = 0;  // of the build whose read runs
    std::shared_ptr<LayoutReads> reads;
    std::unique_ptr<LayoutReads::Claim> reading; // the read a build waits for
    std::unique_ptr<LayoutReads::Claim> shown;   // the read whose layout the surface shows
    int readTimeLimitMs = defaultReadTimeLimitMs;
    static inline std::atomic<int> buildWaitMs { defaultBuildWaitMs };
    const std::thread::id ownThread = std::this_thread::get_id();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CPlayerGUI)
};
