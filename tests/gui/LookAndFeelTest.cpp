/*
 * Tests CLookAndFeel's fixed colours, popup-menu font and menu-bar fill. It also checks the static
 * combo-box drawing and button-colour rules, painted onto a 200 x 40 image in distinct colours so
 * each sampled pixel shows which part drew it. Through EditorFixture it checks that building and
 * destroying processors installs and withdraws it as JUCE's default look and feel, on the message
 * thread and off it.
 */
#include "tests/gui/EditorFixture.h"

#include <thread>

#include "gui/CLookAndFeel.h"

namespace
{
    // Four distinct colours, so a sampled pixel tells which part of the box painted it.
    const juce::Colour background (0xFFFFFFFF), outline (0xFFFF0000), button (0xFF3050C0), arrow (0xFF00FF00);

    // focused sets both focus flags, so one argument covers the box and its children.
    CLookAndFeel::ComboBoxLook makeLook (juce::Colour buttonColour, bool enabled, bool focused)
    {
        CLookAndFeel::ComboBoxLook look;
        look.background = background;
        look.outline = outline;
        look.button = buttonColour;
        look.arrow = arrow;
        look.enabled = enabled;
        look.focused = look.focusedOrChild = focused;
        return look;
    }

    // A 200 x 40 box with its button in the right 40 x 40.
    constexpr int boxW = 200, boxH = 40;
    const juce::Rectangle<int> buttonArea (160, 0, 40, 40);
    // Both arrows sit on the button's centre column x 180, above and below its middle.
    // besideArrows lies inside the button but off the arrows, so only a lozenge can cover it.
    // middle is in the text area.
    const juce::Point<int> upperArrow (180, 14), lowerArrow (180, 25), besideArrows (166, 20), middle (100, 20);

    juce::Image drawBox (const CLookAndFeel::ComboBoxLook& look, bool down = false)
    {
        juce::Image image (juce::Image::ARGB, boxW, boxH, true);
        juce::Graphics g (image);
        CLookAndFeel::drawComboBoxLook (g, boxW, boxH, down, buttonArea, look);
        return image;
    }

    juce::Colour at (const juce::Image& image, juce::Point<int> p) { return image.getPixelAt (p.x, p.y); }
}

// The menu bar is drawn into 40 of the image's 50 columns. A pixel at x 45 stays transparent,
// showing it fills only the width it is given.
TEST (LookAndFeel, ColoursFontsAndBars)
{
    CLookAndFeel lf;
    struct Case { int id; juce::uint32 argb; };
    const Case cases[] { { juce::TextButton::buttonColourId, 0xFFFFFAFA },
                         { juce::ScrollBar::thumbColourId, 0xFFD3D3D3 },
                         { juce::ProgressBar::backgroundColourId, 0xFF00FFFF },
                         { juce::ProgressBar::foregroundColourId, 0xFF87CEEB } };
    for (const auto& c : cases)
        EXPECT_EQ (lf.findColour (c.id), juce::Colour (c.argb)) << std::hex << c.id;

    const auto font = lf.getPopupMenuFont();
    EXPECT_EQ (font.getHeight(), 15.0f);
    EXPECT_EQ (font.getStyleFlags(), juce::Font::plain);

    juce::Image image (juce::Image::ARGB, 50, 20, true);
    {
        juce::Graphics g (image);
        juce::MenuBarComponent bar;
        lf.drawMenuBarBackground (g, 40, 20, false, bar);
    }
    EXPECT_EQ (image.getPixelAt (39, 19), juce::Colour (0xFFD3D3D3));
    EXPECT_EQ (image.getPixelAt (45, 10).getAlpha(), 0);
}

// Focus widens the outline to 2 px, but only when enabled: the disabled, focused case keeps 1 px.
// A transparent button colour draws no lozenge, and a disabled box draws no arrows.
TEST (LookAndFeel, ComboBoxOutlinesButtonAndArrows)
{
    struct Case
    {
        const char* name;
        juce::Colour button;
        bool enabled, focused;
        int outlineWidth;
        bool lozenge, arrows;
    };
    const Case cases[] {
        { "plain", button, true, false, 1, true, true },
        { "focused", button, true, true, 2, true, true },
        { "transparent button", juce::Colours::transparentBlack, true, false, 1, false, true },
        { "disabled", button, false, true, 1, true, false },
        { "disabled, transparent button", juce::Colours::transparentBlack, false, false, 1, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = drawBox (makeLook (c.button, c.enabled, c.focused));

        EXPECT_EQ (image.getPixelAt (0, 20), outline);
        EXPECT_EQ (image.getPixelAt (1, 20), c.outlineWidth == 2 ? outline : background);
        EXPECT_EQ (at (image, middle), background);
        EXPECT_EQ (at (image, besideArrows) != background, c.lozenge);
        for (const auto p : { upperArrow, lowerArrow })
            EXPECT_EQ (at (image, p) == arrow, c.arrows);
    }

    // A disabled lozenge is drawn at half its alpha.
    const auto opaque = at (drawBox (makeLook (button, true, false)), besideArrows);
    const auto faded = at (drawBox (makeLook (button, false, false)), besideArrows);
    EXPECT_NE (faded, opaque);
    // A half-alpha lozenge over the white background blends lighter, so the faded pixel is
    // brighter.
    EXPECT_GT (faded.getBrightness(), opaque.getBrightness());
}

// Saturation is scaled by 0.9 unfocused or 1.3 focused. A pressed button then takes
// contrasting(0.2), and a disabled one then halves its alpha. The expected colours are built in
// that order.
TEST (LookAndFeel, ComboButtonColourFollowsFocusPressAndEnable)
{
    const auto base = juce::Colour::fromHSV (0.6f, 0.5f, 0.7f, 0.8f);
    struct Case { bool focused, down, enabled; juce::Colour expected; };
    const Case cases[] {
        { false, false, true, base.withMultipliedSaturation (0.9f) },
        { true, false, true, base.withMultipliedSaturation (1.3f) },
        { false, true, true, base.withMultipliedSaturation (0.9f).contrasting (0.2f) },
        { true, true, false, base.withMultipliedSaturation (1.3f).contrasting (0.2f).withMultipliedAlpha (0.5f) },
    };
    for (const auto& c : cases)
        EXPECT_EQ (CLookAndFeel::comboButtonColour (makeLook (base, c.enabled, c.focused), c.down), c.expected)
            << c.focused << c.down << c.enabled;

    // Saturation is capped.
    const auto vivid = juce::Colour::fromHSV (0.1f, 0.95f, 0.9f, 1.0f);
    // 0.95 x 1.3 = 1.235 would overshoot, and the result is held at 1.0.
    EXPECT_FLOAT_EQ (CLookAndFeel::comboButtonColour (makeLook (vivid, true, true), false).getSaturation(), 1.0f);
}

using LookAndFeelInPlugin = EditorFixture;

// Building a processor installs a CLookAndFeel as JUCE's default, and destroying it removes that
// default.
TEST_F (LookAndFeelInPlugin, ProcessorMakesItTheDefaultForComboBoxesAndMenus)
{
    auto processor = makeProcessor();
    auto* installed = dynamic_cast<CLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel());
    ASSERT_NE (installed, nullptr);
    EXPECT_EQ (installed->getPopupMenuFont().getHeight(), 15.0f);

    // A combo box with no look of its own paints through it: the arrows in its arrow colour, no lozenge.
    juce::ComboBox box;
    box.setSize (boxW, boxH);
    box.setColour (juce::ComboBox::backgroundColourId, background);
    box.setColour (juce::ComboBox::buttonColourId, juce::Colours::transparentBlack);
    box.setColour (juce::ComboBox::arrowColourId, arrow);
    const auto snapshot = box.createComponentSnapshot (box.getLocalBounds());
    // The box's first child ends where the button area begins. The arrows are then sampled at the
    // button's centre column, at 38 % and 62 % of the height (y 15 and 24).
    const int buttonX = box.getChildComponent (0)->getRight();
    const auto arrowAt = [&] (float fy) { return snapshot.getPixelAt ((buttonX + boxW) / 2, (int) (boxH * fy)); };
    EXPECT_EQ (arrowAt (0.38f), arrow);
    EXPECT_EQ (arrowAt (0.62f), arrow);
    // The button colour is transparent, so just inside the button the box background shows: no
    // lozenge.
    EXPECT_EQ (snapshot.getPixelAt (buttonX + 3, boxH / 2), background);

    processor.reset();
    EXPECT_EQ (dynamic_cast<CLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

// A Linux host makes and deletes instances on its own thread while JUCE's message thread paints. Off the message
// thread (which waits here, so that nothing of the change can run meanwhile) the default look and feel changes only
// from the message loop; the one withdrawn stays alive until then, and the newest living one takes its place.
TEST_F (LookAndFeelInPlugin, OffTheMessageThreadTheDefaultChangesOnlyFromTheMessageLoop)
{
    const auto defaultLook = [] { return &juce::LookAndFeel::getDefaultLookAndFeel(); };
    const auto runMessageLoop = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); };
    const juce::Colour marker (0xFF123456);

    auto first = makeProcessor();
    auto* firstLook = defaultLook();
    ASSERT_NE (dynamic_cast<CLookAndFeel*> (firstLook), nullptr);
    // The marker shows later that the restored default is this very object with its own settings,
    // not a new one.
    firstLook->setColour (juce::PopupMenu::highlightedBackgroundColourId, marker);

    std::unique_ptr<CKVT> second;
    // join keeps the construction wholly off the message thread, with nothing on the message
    // thread running meanwhile.
    std::thread ([&] { second = makeProcessor(); }).join();
    EXPECT_EQ (defaultLook(), firstLook) << "changed on the constructing thread";
    // runDispatchLoopUntil runs queued messages for 20 ms, which is where the deferred change is
    // applied.
    runMessageLoop();
    auto* secondLook = defaultLook();
    EXPECT_NE (secondLook, firstLook);
    EXPECT_NE (dynamic_cast<CLookAndFeel*> (secondLook), nullptr);

    // A weak reference shows when the withdrawn look and feel is finally deleted, without keeping
    // it alive.
    const juce::WeakReference<juce::LookAndFeel> withdrawn (secondLook);
    std::thread ([&] { second.reset(); }).join();
    EXPECT_EQ (defaultLook(), secondLook) << "changed on the destroying thread";
    EXPECT_NE (withdrawn.get(), nullptr) << "deleted while it is the default";
    runMessageLoop();
    EXPECT_EQ (withdrawn.get(), nullptr);
    EXPECT_EQ (defaultLook(), firstLook);
    EXPECT_EQ (firstLook->findColour (juce::PopupMenu::highlightedBackgroundColourId), marker);

    // On the message thread it all happens at once.
    second = makeProcessor();
    EXPECT_NE (defaultLook(), firstLook);
    second.reset();
    EXPECT_EQ (defaultLook(), firstLook);
}
