/*
 * Checks how CPlayerGUI turns layout XML into child controls: the default surface for a fresh
 * engine, attributes stored as component properties, tag matching, keyboards, combos, images,
 * error reports, repeated builds, painting and listener wiring. Most tests build through
 * BuiltSurface, which records each reported title and text and runs buildLayout then finishBuild;
 * a few construct CPlayerGUI directly to pass an engine or listeners. Children are checked by
 * index, which follows the order of the tags in the layout. The property helper's "<absent>"
 * default lets expected tables tell a missing property from an empty one.
 */
#include <gtest/gtest.h>

#include "engine/ZInstrument.h"
#include "gui/CKnob.h"
#include "gui/PlayerSkin.h"
#include "gui/RLevelMeterDriver.h"
#include "gui/RVUMeter.h"
#include "tests/gui/PlayerLayoutFixture.h"
#include "tests/support/TestImages.h"

namespace
{
// Returns "<absent>" when the component has no property of that name, so a dropped attribute
// differs from one stored as an empty string.
juce::var property (const juce::Component& c, const char* name)
{
    return c.getProperties().getWithDefault (name, "<absent>");
}
} // namespace

TEST (PlayerLayout, FreshEngineBuildsTheDefaultSurface)
{
    ZInstrument engine;
    // Built from an engine with no layout text, the gui builds its built-in surface.
    CPlayerGUI gui (&engine, {});
    juce::StringArray errors;
    gui.setErrorReporter ([&errors] (const juce::String& title, const juce::String&) { errors.add (title); });
    gui.buildLayout();

    EXPECT_TRUE (errors.isEmpty());
    EXPECT_EQ (gui.getWidth(), 593);
    EXPECT_EQ (gui.getHeight(), 242);
    EXPECT_EQ (gui.getLabels().size(), 2);
    EXPECT_EQ (gui.getKeyboards().size(), 1);
    EXPECT_EQ (gui.getKnobs().size(), 6);
    EXPECT_EQ (gui.getButtons().size(), 1);
    EXPECT_EQ (gui.getMeters().size(), 2);
    EXPECT_TRUE (gui.getImages().isEmpty());
    EXPECT_TRUE (gui.getWebsite().isEmpty());

    struct Expected { juce::Rectangle<int> bounds; juce::var id; };
    // All twelve children in build order with the "2" property each carries; only the keyboard,
    // third, has none.
    const Expected children[] = {
        { { 173, 62, 286, 21 }, 1 }, { { 149, 82, 317, 23 }, 2 }, { { 9, 180, 574, 60 }, "<absent>" },
        { { 75, 123, 40, 40 }, 101 }, { { 148, 124, 40, 40 }, 102 }, { { 222, 123, 40, 40 }, 103 },
        { { 309, 124, 40, 40 }, 104 }, { { 393, 124, 40, 40 }, 2 }, { { 477, 124, 40, 40 }, 3 },
        { { 471, 82, 24, 22 }, 9 }, { { 479, 67, 2, 14 }, 1 }, { { 485, 67, 2, 14 }, 2 },
    };
    ASSERT_EQ (gui.getNumChildComponents(), (int) std::size (children));
    for (int i = 0; i < (int) std::size (children); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (gui.getChildComponent (i)->getBounds(), children[i].bounds);
        EXPECT_EQ (property (*gui.getChildComponent (i), "2"), children[i].id);
    }

    for (auto* label : gui.getLabels())
        EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colours::white);
    for (auto* knob : gui.getKnobs())
    {
        // These knobs have no image, so they are plain rotary sliders rather than CKnob filmstrip
        // knobs and carry no "1" property.
        EXPECT_EQ (dynamic_cast<CKnob*> (knob), nullptr);
        EXPECT_FALSE (knob->getProperties().contains ("1"));
        EXPECT_EQ (knob->getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ (knob->findColour (juce::Slider::rotarySliderOutlineColourId), juce::Colour (0x66dfc4c4));
        EXPECT_EQ (knob->findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (0x7fdadadc));
    }

    auto* keyboard = gui.getKeyboards()[0];
    EXPECT_EQ (keyboard->getRangeStart(), 36);
    EXPECT_EQ (keyboard->getRangeEnd(), 95);
    EXPECT_EQ (keyboard->getMidiChannel(), 1);
    EXPECT_FALSE (keyboard->getShowOctaveLabels());

    // The panic button shows the built-in picture: the left half up, the right half pressed.
    auto* button = dynamic_cast<juce::ImageButton*> (gui.getButtons()[0]);
    ASSERT_NE (button, nullptr);
    // The built-in picture is cut into two 17 x 17 halves.
    const auto picture = PlayerSkin::button();
    EXPECT_TRUE (sameImage (button->getNormalImage(), picture.getClippedImage ({ 0, 0, 17, 17 })));
    EXPECT_TRUE (sameImage (button->getDownImage(), picture.getClippedImage ({ 17, 0, 17, 17 })));
    for (auto* meter : gui.getMeters())
        EXPECT_TRUE (sameImage (meter->getImage(), PlayerSkin::levelMeter()));

    // Away from the controls the surface shows the built-in background pixel for pixel.
    const auto painted = snapshot (gui);
    const auto background = PlayerSkin::background();
    // Points lying outside every child rectangle listed above; (120, 100), for example, sits above
    // the knob row that starts at y 123.
    for (auto p : { juce::Point<int> (3, 3), juce::Point<int> (300, 12), juce::Point<int> (120, 100),
                    juce::Point<int> (540, 160), juce::Point<int> (60, 172) })
        EXPECT_EQ (painted.getPixelAt (p.x, p.y), background.getPixelAt (p.x, p.y)) << p.toString();
}

TEST (PlayerLayout, ControlsRecordTheirAttributesAsProperties)
{
    // Twenty-three tags, each giving one child whose index is its place in the text.
    BuiltSurface s (R"(<Player width="300" height="200">
        <button 2="7"/> <button 2="007"/> <button 2="-3"/> <button 2="7a"/> <button 2="https://example.com/x"/>
        <button 2=""/> <button 2="4294967297"/>
        <button 9="-1"/> <button 9=""/> <button 9="5"/>
        <button 10="0"/> <button 10="abc"/> <button 10="64"/> <label 10="64"/>
        <vu 11="1"/> <label/> <combo/> <knob/>
        <label 16777957="ffffffff" 5="36" 6="Serif" 7="20.5" 8="hello"/> <knob 16782198="ff0000"/>
        <meter 4="-40,6" 3="yes"/> <fader 3="1"/> <button 3="t" 8="go"/>
    </Player>)");

    struct Case { int child; const char* name; juce::var expected; };
    // "2" becomes an integer only for digits that fit: "007" gives 7, while "-3", "7a" and
    // "4294967297" stay text and an empty one is not stored. "9" keeps even an empty string. "10"
    // falls back to 60 for 0 or non-numbers, keeps 64, and is not stored on labels.
    const Case cases[] = {
        { 0, "2", 7 }, { 1, "2", 7 }, { 2, "2", "-3" }, { 3, "2", "7a" }, { 4, "2", "https://example.com/x" },
        { 5, "2", "<absent>" }, { 6, "2", "4294967297" },
        { 7, "9", "<absent>" }, { 8, "9", "" }, { 9, "9", "5" },
        { 10, "10", 60 }, { 11, "10", 60 }, { 12, "10", 64 }, { 13, "10", "<absent>" },
        { 14, "11", 1 }, { 14, "1", -1 }, { 14, "5", "<absent>" },
        { 15, "5", 0 }, { 15, "6", "<Sans-Serif>" }, { 15, "7", 12.0 }, { 15, "8", "" }, { 15, "3", false },
        { 16, "6", "<Sans-Serif>" }, { 17, "1", "<absent>" }, { 17, "4", "<absent>" },
        { 18, "16777957", "ffffffff" }, { 18, "5", 36 }, { 18, "6", "Serif" }, { 18, "7", 20.5 }, { 18, "8", "hello" },
        { 19, "16782198", "ff0000" }, { 20, "4", "-40,6" }, { 20, "3", true }, { 21, "3", true }, { 22, "8", "go" },
    };
    // Every tag in this layout builds exactly one control, so indices match the cases above.
    ASSERT_EQ (s.numControls(), 23);
    for (const auto& c : cases)
        EXPECT_EQ (property (s.child (c.child), c.name), c.expected) << "child " << c.child << " property " << c.name;

    // Default sizes: 50 x 50, a combo box 100 x 20.
    EXPECT_EQ (s.child (15).getBounds(), juce::Rectangle<int> (0, 0, 50, 50));
    EXPECT_EQ (s.child (16).getBounds(), juce::Rectangle<int> (0, 0, 100, 20));

    auto& plainLabel = dynamic_cast<juce::Label&> (s.child (15));
    // With no 5 attribute the label's justification flags are 0, matching the recorded default.
    EXPECT_EQ (plainLabel.getJustificationType().getFlags(), 0);
    EXPECT_EQ (plainLabel.getFont().getTypefaceName(), "<Sans-Serif>");
    EXPECT_EQ (plainLabel.getFont().getHeight(), 12.0f);
    auto& label = dynamic_cast<juce::Label&> (s.child (18));
    EXPECT_EQ (label.getText(), "hello");
    EXPECT_EQ (label.getFont().getHeight(), 20.5f);
    // 5="36" is passed through as the raw justification flags.
    EXPECT_EQ (label.getJustificationType().getFlags(), 36);
    EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colours::white);
    // Six hex digits leave the alpha byte zero, so "ff0000" gives 0x00ff0000, not opaque red.
    EXPECT_EQ (s.child (19).findColour (juce::Slider::rotarySliderOutlineColourId).getARGB(), 0x00ff0000u);

    auto& meter = dynamic_cast<RLevelMeter&> (s.child (20));
    EXPECT_EQ (meter.getMinDb(), -40.0f);
    EXPECT_EQ (meter.getMaxDb(), 6.0f);
    // 3="yes" turns on opacity mode, just as 3="1" makes the next fader horizontal and 3="t" makes
    // the button toggle.
    EXPECT_TRUE (meter.isOpacityMode());
    EXPECT_FALSE (dynamic_cast<RFader&> (s.child (21)).isVertical());
    auto& toggle = dynamic_cast<juce::Button&> (s.child (22));
    EXPECT_TRUE (toggle.getClickingTogglesState());
    EXPECT_EQ (toggle.getButtonText(), "go");
    // The VU meter reports 60 frames although its "11" property holds 1.
    EXPECT_EQ (dynamic_cast<RVUMeter&> (s.child (14)).getNumFrames(), 60);
}

TEST (PlayerLayout, TagsAreReadWithoutRegardToCaseAndUnknownTagsMakeNothing)
{
    // Ten tags in mixed case: slider is unknown and images makes no control, leaving 8.
    BuiltSurface s (R"(<PLAYER><KNOB/><Label/><KeyBoard/><combo/><BUTTON/><Fader/><METER/><Vu/><slider/><images/></PLAYER>)");
    EXPECT_TRUE (s.errorTitles.isEmpty());
    EXPECT_EQ (s.numControls(), 8);
    EXPECT_EQ (s.gui.getKnobs().size(), 1);
    EXPECT_EQ (s.gui.getLabels().size(), 1);
    EXPECT_EQ (s.gui.getKeyboards().size(), 1);
    EXPECT_EQ (s.gui.getCombos().size(), 1);
    EXPECT_EQ (s.gui.getButtons().size(), 1);
    EXPECT_EQ (s.gui.getFaders().size(), 1);
    // Both METER and Vu count among the meters.
    EXPECT_EQ (s.gui.getMeters().size(), 2);
    EXPECT_EQ (s.gui.getWidth(), 600);
    EXPECT_EQ (s.gui.getHeight(), 250);
    // A button naming no image becomes a text button.
    EXPECT_NE (dynamic_cast<juce::TextButton*> (s.gui.getButtons()[0]), nullptr);
}

TEST (PlayerLayout, KeyboardsTakeTheirChannelRangeAndLabelsFromTheLayout)
{
    BuiltSurface s (R"(<player><keyboard 2="0"/><keyboard 2="20" 3="1" 4="48,72"/><keyboard 2="5"/></player>)");
    const auto& keyboards = s.gui.getKeyboards();
    ASSERT_EQ (keyboards.size(), 3);
    // Channels are kept in 1..16: 0 becomes 1, 20 becomes 16, 5 stays.
    EXPECT_EQ (keyboards[0]->getMidiChannel(), 1);
    EXPECT_EQ (keyboards[1]->getMidiChannel(), 16);
    EXPECT_EQ (keyboards[2]->getMidiChannel(), 5);
    EXPECT_FALSE (keyboards[0]->getShowOctaveLabels());
    EXPECT_TRUE (keyboards[1]->getShowOctaveLabels());
    EXPECT_EQ (keyboards[1]->getRangeStart(), 48);
    EXPECT_EQ (keyboards[1]->getRangeEnd(), 72);
}

TEST (PlayerLayout, CombosGetTheItemsOfTheirId)
{
    BuiltSurface s (R"(<player><combo 2="7"/><combo 2="102"/><combo 2="201"/><combo 2="8"/><combo 2="x"/></player>)");
    const auto& combos = s.gui.getCombos();
    ASSERT_EQ (combos.size(), 5);
    // Item ids run one above the index: item 1 of combo 7 is "Low Pass" with id 2. Ids 8 and "x"
    // give empty combos.
    EXPECT_EQ (combos[0]->getNumItems(), 3);
    EXPECT_EQ (combos[0]->getItemText (1), "Low Pass");
    EXPECT_EQ (combos[0]->getItemId (1), 2);
    EXPECT_EQ (combos[1]->getNumItems(), 16);
    EXPECT_EQ (combos[1]->getItemText (15), "16");
    EXPECT_EQ (combos[2]->getItemText (9), "1/4 Triplet (1/6)");
    EXPECT_EQ (combos[3]->getNumItems(), 0);
    EXPECT_EQ (combos[4]->getNumItems(), 0);
}

TEST (PlayerLayout, ImagesAreFoundByKeyAndKeptOnlyWhenAControlNamesThem)
{
    const auto red = pngBytes (solidImage (4, 4, juce::Colours::red));
    const auto blue = pngBytes (solidImage (4, 4, juce::Colours::blue));
    const auto green = pngBytes (solidImage (6, 6, juce::Colours::green));
    // Two images blocks, with the button between them, so the order in which keys become known
    // matters.
    const auto layout = "<player><images>" + imageElement ("05", red, "2x=\"1\"") + imageElement ("5", blue)
                      + imageElement ("abc", green) + imageElement ("9", green) + "<7>not base64 of an image</7>"
                      + "</images><fader 1=\"5\"/><meter 1=\"0\"/><button 1=\"3\"/><images>" + imageElement ("3", blue)
                      + "</images><knob 1=\"7\"/></player>";
    BuiltSurface s (layout);

    // "05" reads as key 5 and comes first; "abc" reads as key 0; key 9 is named by nothing; key 7 did not decode.
    const auto& images = s.gui.getImages();
    ASSERT_EQ (images.size(), 4);
    // "05" and "5" both read as key 5 and both are kept; the 2x attribute is recorded only on the
    // first.
    EXPECT_EQ (images[0].getProperties()->getWithDefault ("path", {}), "05");
    EXPECT_TRUE ((bool) images[0].getProperties()->getWithDefault ("2x", false));
    EXPECT_EQ (images[1].getProperties()->getWithDefault ("path", {}), "5");
    EXPECT_FALSE ((bool) images[1].getProperties()->getWithDefault ("2x", true));
    EXPECT_EQ (images[2].getProperties()->getWithDefault ("path", {}), "abc");
    EXPECT_EQ (images[3].getProperties()->getWithDefault ("path", {}), "3");

    // The fader names key 5 and shows red, the image from "05", so the earlier of two images with
    // one key is used.
    EXPECT_EQ (s.gui.getFaders()[0]->getImage().getPixelAt (0, 0), juce::Colours::red);
    // "abc" reads as key 0, so the meter naming 0 shows green.
    EXPECT_EQ (s.gui.getMeters()[0]->getImage().getPixelAt (0, 0), juce::Colours::green);
    // The button came before the image with its key: it shows the built-in picture.
    auto* button = dynamic_cast<juce::ImageButton*> (s.gui.getButtons()[0]);
    ASSERT_NE (button, nullptr);
    EXPECT_TRUE (sameImage (button->getNormalImage(), PlayerSkin::button().getClippedImage ({ 0, 0, 17, 17 })));
    // A knob whose key has no image is a filmstrip knob without image that keeps its layout size.
    auto* knob = dynamic_cast<CKnob*> (s.gui.getKnobs()[0]);
    ASSERT_NE (knob, nullptr);
    EXPECT_FALSE (knob->getImage().isValid());
    // The knob keeps 7 as its "1" property though no image exists for it.
    EXPECT_EQ (property (*knob, "1"), juce::var (7));
}

TEST (PlayerLayout, AButtonPictureIsCutIntoTwoHalves)
{
    // Column x of the picture has red x: 41 columns give two 20-column halves; the last column is not shown.
    juce::Image picture (juce::Image::ARGB, 41, 20, true);
    for (int x = 0; x < 41; ++x)
        picture.clear ({ x, 0, 1, 20 }, juce::Colour ((juce::uint8) (x * 5), 0, 0));

    BuiltSurface s ("<player><images>" + imageElement ("1", pngBytes (picture)) + "</images><button 1=\"1\"/></player>");
    auto* button = dynamic_cast<juce::ImageButton*> (s.gui.getButtons()[0]);
    ASSERT_NE (button, nullptr);
    const auto normal = button->getNormalImage(), down = button->getDownImage();
    // Each half is 41 / 2 = 20 columns wide, dropping column 40.
    ASSERT_EQ (normal.getWidth(), 20);
    ASSERT_EQ (down.getWidth(), 20);
    EXPECT_EQ (normal.getHeight(), 20);
    for (int x = 0; x < 20; ++x)
    {
        EXPECT_EQ (normal.getPixelAt (x, 10), picture.getPixelAt (x, 10));
        // The down half starts at column 20.
        EXPECT_EQ (down.getPixelAt (x, 10), picture.getPixelAt (20 + x, 10));
    }
}

TEST (PlayerLayout, LayoutErrorsReportTheirMessageAndBuildNothing)
{
    struct Case { const char* layout; const char* title; };
    // An empty text, an unclosed tag, an unterminated attribute, plain text and a wrong root
    // element each give one report.
    const Case cases[] = {
        { "", "Layout XML Format Error" },
        { "<player><knob></player>", "Layout XML Format Error" },
        { "<player width=\"1></player>", "Layout XML Format Error" },
        { "just text", "Layout XML Format Error" },
        { "<surface><knob/></surface>", "Tansy Sampler Player" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.layout);
        BuiltSurface s (c.layout);
        ASSERT_EQ (s.errorTitles.size(), 1);
        EXPECT_EQ (s.errorTitles[0], c.title);
        EXPECT_EQ (s.numControls(), 0);
        // A first build that fails still leaves a surface of the default size.
        EXPECT_EQ (s.gui.getBounds(), juce::Rectangle<int> (0, 0, 600, 250));
    }
    BuiltSurface wrongRoot ("<surface/>");
    // A wrong root reports under its own title with this text.
    EXPECT_EQ (wrongRoot.errorTexts[0], "No Player Node found");
}

TEST (PlayerLayout, AFailedRebuildKeepsThePreviousSize)
{
    BuiltSurface s (R"(<player width="320" height="90"><knob/></player>)");
    EXPECT_EQ (s.numControls(), 1);
    s.gui.setTopLeftPosition (7, 8);

    // The driver is one shared instance counting registered meters; rebuilding must unregister the
    // two old meters before adding two new ones, so the count stays at +2.
    auto* driver = RLevelMeterDriver::getInstance();
    const auto metersBefore = driver->getNumMeters();
    BuiltSurface rebuilt (R"(<player width="320" height="90"><meter/><meter/></player>)");
    EXPECT_EQ (driver->getNumMeters(), metersBefore + 2);
    rebuilt.gui.buildLayout();
    EXPECT_EQ (driver->getNumMeters(), metersBefore + 2);

    // Clearing the reporter before setting a new one must be accepted.
    s.gui.setErrorReporter ({});
    s.gui.setErrorReporter ([&s] (const juce::String& title, const juce::String&) { s.errorTitles.add (title); });
    s.gui.buildLayout();
    // Both the position set before the rebuild and the size from the layout survive the second
    // buildLayout.
    EXPECT_EQ (s.gui.getBounds(), juce::Rectangle<int> (7, 8, 320, 90));
}

TEST (PlayerLayout, PaintFillsTheAccentColourUnderTheBackground)
{
    struct Case { const char* name; juce::MemoryBlock image; std::uint32_t accent; juce::Colour expected; };
    // An opaque background hides the accent; an undecodable one shows the accent; with accent 0 as
    // well the fill is grey 0xffd3d3d3.
    const Case cases[] = {
        { "opaque background", pngBytes (solidImage (4, 4, juce::Colours::orange)), 0xff0000ffu, juce::Colours::orange },
        { "undecodable background, accent shows", juce::MemoryBlock ("junk", 4), 0xff102030u, juce::Colour (0xff102030) },
        { "undecodable background, no accent: grey", juce::MemoryBlock ("junk", 4), 0u, juce::Colour (0xffd3d3d3) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BuiltSurface s (R"(<player width="4" height="4"/>)", c.image, c.accent);
        const auto painted = snapshot (s.gui);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ (painted.getPixelAt (x, y), c.expected);
    }
}

TEST (PlayerLayout, AnAccentColourWithAlphaSetsThePopupHighlight)
{
    // The default LookAndFeel is shared by all components, so its highlight colour is saved here
    // and restored at the end.
    auto& lf = juce::LookAndFeel::getDefaultLookAndFeel();
    const auto before = lf.findColour (juce::PopupMenu::highlightedBackgroundColourId);

    // An accent with zero alpha leaves the popup highlight untouched but is still set as the gui's
    // slider background colour.
    BuiltSurface transparent ("<player/>", {}, 0x00123456u);
    EXPECT_EQ (lf.findColour (juce::PopupMenu::highlightedBackgroundColourId), before);
    EXPECT_EQ (transparent.gui.findColour (juce::Slider::backgroundColourId).getARGB(), 0x00123456u);

    // An opaque accent becomes the popup highlight, with its text colour set to the accent's full
    // contrast.
    BuiltSurface dark ("<player/>", {}, 0xff202020u);
    EXPECT_EQ (lf.findColour (juce::PopupMenu::highlightedBackgroundColourId), juce::Colour (0xff202020));
    EXPECT_EQ (lf.findColour (juce::PopupMenu::highlightedTextColourId), juce::Colour (0xff202020).contrasting (1.0f));

    lf.setColour (juce::PopupMenu::highlightedBackgroundColourId, before);
}

namespace
{
// Appends one word per event; buttonClicked and handleNoteOff record nothing, so a press shows up
// only as "button" from the state change.
struct RecordingEditor : juce::Slider::Listener, juce::ComboBox::Listener, juce::Button::Listener, RFaderDelegate,
                         juce::MouseListener, juce::MidiKeyboardState::Listener
{
    void sliderValueChanged (juce::Slider*) override { events.add ("knob"); }
    void comboBoxChanged (juce::ComboBox*) override { events.add ("combo"); }
    void buttonClicked (juce::Button*) override {}
    void buttonStateChanged (juce::Button*) override { events.add ("button"); }
    void faderValueChanged (RFader*, bool) override { events.add ("fader"); }
    void handleNoteOn (juce::MidiKeyboardState*, int, int, float) override { events.add ("note"); }
    void handleNoteOff (juce::MidiKeyboardState*, int, int, float) override {}
    juce::StringArray events;
};
} // namespace

TEST (PlayerLayout, TheEditorHearsEveryControlAcrossRebuilds)
{
    RecordingEditor editor;
    // The editor is wired in at construction, before any layout exists.
    CPlayerGUI gui (PlayerLayoutSource { "<player><knob/><combo 2=\"1\"/><button/><fader/><keyboard/></player>", {}, 0 },
                    PlayerSurfaceListeners::of (&editor));
    gui.buildLayout();
    // Built twice: the expected string has each word once, so after the rebuild every control
    // reaches the editor exactly once.
    gui.buildLayout();

    gui.getKnobs()[0]->setValue (0.5, juce::sendNotificationSync);
    gui.getCombos()[0]->setSelectedId (2, juce::sendNotificationSync);
    gui.getButtons()[0]->setState (juce::Button::buttonDown);
    gui.getFaders()[0]->setValue (0.25f, true, true);
    // The note goes through the gui's keyboard state rather than a keyboard component.
    gui.getKeyboardState().noteOn (1, 60, 1.0f);
    EXPECT_EQ (editor.events.joinIntoString (","), "knob,combo,button,fader,note");
}
