/*
 * Tests CLoadingComponent, the overlay shown while an instrument loads, and its CSpinner child,
 * first on their own and then inside an editor built by EditorFixture. The standalone tests pin
 * the overlay's starting colour, text, progress and child layout, how its text and bar colours
 * follow its colour, and which progress values it keeps. The spinner tests pin the petal geometry,
 * the ring it paints, and how its timer moves the highlight. The fixture tests start loads with
 * loadInstrument and let the editor react through watchProcessor. They then check the overlay's
 * visibility and colour, the dialog text gathered in dialogLog, and the notices the host receives.
 */
#include "tests/gui/EditorFixture.h"

#include <cmath>
#include <limits>
#include <thread>

#include "gui/CLoadingComponent.h"
#include "tests/support/Environment.h"

namespace
{
    // Records what the processor tells its host.
    struct HostNotices : juce::AudioProcessorListener
    {
        // Parameter changes are ignored; only processor-change notices are counted.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            // Each notice is kept in order, so a test can count how many one load produced.
            notices.push_back (details);
        }
        std::vector<ChangeDetails> notices;
    };

    // Renders the whole component and reads one pixel. Used at (2, 2), a point the overlay covers
    // but none of its children do.
    juce::Colour pixelAt (juce::Component& c, int x, int y)
    {
        return c.createComponentSnapshot (c.getLocalBounds()).getPixelAt (x, y);
    }
}

// The children stack down the middle. The spinner is 50 x 50 at x = (width - 50) / 2 and y =
// height / 2 - 63. The label spans the full width, 50 tall, 10 below the spinner. The bar is width
// - 100 wide at x 50, 10 below the label. For 600 x 250 that gives spinner y 62, label y 122 and
// bar y 182.
TEST (LoadingOverlay, StartsGreyAndBusyAndLaysOutItsChildren)
{
    CLoadingComponent overlay;
    overlay.setSize (600, 250);

    EXPECT_FALSE (overlay.isOpaque());
    EXPECT_EQ (overlay.getMessageLabel().getText(), "Please wait...");
    EXPECT_EQ (overlay.getMessageLabel().getName(), "Hint");
    EXPECT_EQ (overlay.getMessageLabel().getJustificationType(), juce::Justification::centred);
    // Progress starts at -1, not 0.
    EXPECT_EQ (overlay.getProgress(), -1.0);
    EXPECT_TRUE (overlay.getSpinner().isVisible());
    EXPECT_EQ (overlay.getColour(), 0xFFD3D3D3u);
    // The packed ARGB that getColour returns is what fills the background.
    EXPECT_EQ (pixelAt (overlay, 2, 2), juce::Colour (0xFFD3D3D3));

    EXPECT_EQ (overlay.getSpinner().getBounds(), juce::Rectangle<int> (275, 62, 50, 50));
    EXPECT_EQ (overlay.getMessageLabel().getBounds(), juce::Rectangle<int> (0, 122, 600, 50));
    EXPECT_EQ (overlay.getProgressBar().getBounds(), juce::Rectangle<int> (50, 182, 500, 25));

    // Odd sizes divide toward zero.
    overlay.setSize (101, 200);
    // At 101 x 200: spinner x = 51 / 2 = 25, y = 100 - 63 = 37; bar y = 37 + 60 + 60 = 157, width
    // 101 - 100 = 1.
    EXPECT_EQ (overlay.getSpinner().getBounds(), juce::Rectangle<int> (25, 37, 50, 50));
    EXPECT_EQ (overlay.getProgressBar().getBounds(), juce::Rectangle<int> (50, 157, 1, 25));
}

// setColour takes packed ARGB. The label text is the colour's contrasting(0.7), the bar foreground
// its contrasting(0.5), and the bar background the colour itself. A dark colour therefore gets
// lighter text and bar, and a light one darker. The half-transparent black case counts as dark.
TEST (LoadingOverlay, TextAndBarContrastWithTheColour)
{
    struct Case { std::uint32_t argb; bool lightText; };
    const Case cases[] { { 0xFF102030, true }, { 0xFFF0E8D0, false }, { 0x80000000, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString ((juce::int64) c.argb));
        CLoadingComponent overlay;
        overlay.setSize (600, 250);
        overlay.setColour (c.argb);

        const juce::Colour colour (c.argb);
        const auto text = overlay.getMessageLabel().findColour (juce::Label::textColourId);
        const auto bar = overlay.getProgressBar().findColour (juce::ProgressBar::foregroundColourId);
        EXPECT_EQ (text, colour.contrasting (0.7f));
        EXPECT_EQ (bar, colour.contrasting (0.5f));
        EXPECT_EQ (overlay.getProgressBar().findColour (juce::ProgressBar::backgroundColourId), colour);
        EXPECT_EQ (text.getPerceivedBrightness() > 0.5f, c.lightText);
        EXPECT_EQ (bar.getPerceivedBrightness() > colour.getPerceivedBrightness(), c.lightText);
        EXPECT_EQ (pixelAt (overlay, 2, 2), colour);
    }

    // No colour leaves the player beneath fully visible.
    CLoadingComponent overlay;
    overlay.setSize (600, 250);
    overlay.setColour (0);
    EXPECT_EQ (pixelAt (overlay, 2, 2).getAlpha(), 0);
}

// NaN and infinity passed to setProgress leave the value alone, so the finite 0.25 set first
// remains.
TEST (LoadingOverlay, ProgressKeepsItsLastNumber)
{
    CLoadingComponent overlay;
    for (const double p : { 0.25, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
        overlay.setProgress (p);
    EXPECT_EQ (overlay.getProgress(), 0.25);
}

// The phases step by a rounded 0.0833 rather than 1/12: twelve steps give 12 x 0.0833 = 0.9996,
// not 1.
TEST (Spinner, PetalGeometryFollowsItsSize)
{
    CSpinner spinner;
    const auto& phases = spinner.getPhases();
    ASSERT_EQ (phases.size(), 13);
    EXPECT_EQ (phases[0], 0.0f);
    EXPECT_NEAR (phases[1], 0.0833f, 1e-7f);
    EXPECT_NEAR (phases[12], 0.9996f, 1e-5f);

    spinner.setSize (50, 50);
    // The snapshot makes the spinner paint once before its petal path and pivot are read.
    const auto image = spinner.createComponentSnapshot (spinner.getLocalBounds(), false);
    const auto bounds = spinner.getPetalPath().getBounds();
    // The petal is centred on the vertical midline: 22.727 + 4.545 / 2 = 25 for a 50-wide spinner.
    EXPECT_NEAR (bounds.getX(), 22.727f, 1e-3f);
    EXPECT_NEAR (bounds.getY(), 36.842f, 1e-3f);
    EXPECT_NEAR (bounds.getWidth(), 4.545f, 1e-3f);
    EXPECT_NEAR (bounds.getHeight(), 13.158f, 1e-3f);
    EXPECT_NEAR (spinner.getPivot().x, 25.0f, 1e-4f);
    EXPECT_NEAR (spinner.getPivot().y, 24.880f, 1e-3f);

    // The ring: faint petals at six and at twelve o'clock, nothing at the centre or in the corners.
    const auto six = image.getPixelAt (25, 44), twelve = image.getPixelAt (25, 5);
    for (const auto petal : { six, twelve })
    {
        // Both petals are checked with small tolerances, since their edges are anti-aliased.
        EXPECT_NEAR (petal.getAlpha(), 0x4C, 2);
        EXPECT_NEAR (petal.getRed(), 0x55, 3);
        EXPECT_TRUE (petal.getRed() == petal.getGreen() && petal.getGreen() == petal.getBlue());
    }
    EXPECT_EQ (image.getPixelAt (25, 25).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);
}

// The spinner's 75 ms timer steps a position through 1 to 12, wrapping from 12 back to 1, so 0
// appears only before the first tick.
TEST (Spinner, HighlightRunsRoundTheRingWhileTheOverlayIsHidden)
{
    CLoadingComponent overlay;
    overlay.setSize (600, 250);
    auto& spinner = overlay.getSpinner();
    EXPECT_TRUE (spinner.isTimerRunning());
    EXPECT_EQ (spinner.getTimerInterval(), 75);
    EXPECT_EQ (spinner.getPosition(), 0);

    // A tick before any paint has nothing to draw and leaves no petal behind.
    spinner.timerCallback();
    EXPECT_EQ (spinner.getPosition(), 1);
    EXPECT_EQ (spinner.getNumChildComponents(), 0);

    // Hiding the parent overlay neither stops the timer nor freezes the position, which keeps
    // counting through the wrap.
    overlay.setVisible (false);
    for (int tick = 2; tick <= 12; ++tick)
        spinner.timerCallback();
    EXPECT_EQ (spinner.getPosition(), 12);
    spinner.timerCallback();
    EXPECT_EQ (spinner.getPosition(), 1);
    EXPECT_TRUE (spinner.isTimerRunning());

    overlay.setVisible (true);
    spinner.timerCallback();
    EXPECT_EQ (spinner.getPosition(), 2);

    // A tick dispatched on a thread other than the spinner's own leaves it alone.
    std::thread ([&] { spinner.timerCallback(); }).join();
    EXPECT_EQ (spinner.getPosition(), 2);

    // Only the spinner's own visibility stops it.
    spinner.setVisible (false);
    EXPECT_FALSE (spinner.isTimerRunning());
}

using LoadingOverlayInEditor = EditorFixture;

// EngineHold keeps the load in progress until release, so the test can observe the overlay
// mid-load. Each instrument here carries its own colour.
TEST_F (LoadingOverlayInEditor, HeldLoadShowsTheInstrumentsColourThenGoes)
{
    addInstrument ("a.zqx", "Alpha", layoutOfSize (500, 260), { "A" }, 0xFF204060);
    addInstrument ("b.zqx", "Beta", layoutOfSize (520, 270), { "A" }, 0xFFE0C0A0);
    auto processor = makeProcessor();
    ASSERT_TRUE (waitUntilIdle (*processor));
    auto editor = openEditor (*processor);
    auto& overlay = editor->getLoadingOverlay();
    HostNotices host;
    processor->addListener (&host);

    EngineHold hold (*processor);
    processor->loadInstrument (1, {}, {}, false);
    editor->watchProcessor();
    // Loading index 1 selects Beta, so the overlay takes Beta's colour at once. It is not shown
    // until the delay timer fires.
    EXPECT_EQ (overlay.getColour(), 0xFFE0C0A0u);
    EXPECT_FALSE (overlay.isShowing());

    // Past the delay the overlay covers the editor with its spinner running and the load's progress.
    editor->timerCallback (CKVTGUI::overlayTimer);
    editor->watchProcessor();
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.getParentComponent(), editor.get());
    EXPECT_EQ (overlay.getBounds(), editor->getLocalBounds());
    // The overlay copies the processor's load progress when the editor watches it.
    EXPECT_EQ (overlay.getProgress(), (double) processor->getLoadProgress());
    EXPECT_TRUE (overlay.getSpinner().isTimerRunning());
    EXPECT_EQ (pixelAt (*editor, 2, 2), juce::Colour (0xFFE0C0A0));

    hold.release();
    ASSERT_TRUE (waitUntilIdle (*processor));
    editor->watchProcessor();
    EXPECT_FALSE (overlay.isVisible());
    // Only the overlay is hidden; the spinner's own visibility is unchanged, so its timer keeps
    // running.
    EXPECT_TRUE (overlay.getSpinner().isTimerRunning());
    EXPECT_TRUE (dialogLog->messages.isEmpty());
    // With the overlay gone, the editor's corner no longer shows the instrument's colour.
    EXPECT_NE (pixelAt (*editor, 2, 2), juce::Colour (0xFFE0C0A0));

    // The host hears of the new program once, with latency and parameter info but no state change.
    ASSERT_EQ (host.notices.size(), 1u);
    const auto& notice = host.notices.front();
    EXPECT_TRUE (notice.programChanged && notice.parameterInfoChanged && notice.latencyChanged);
    EXPECT_FALSE (notice.nonParameterStateChanged);
    processor->removeListener (&host);
}

// Passing -1 with a path loads that file directly. The file's text is not an instrument, so the
// load fails.
TEST_F (LoadingOverlayInEditor, FailedLoadSaysWhichInstrumentAndKeepsThePlayer)
{
    addInstrument ("a.zqx", "Alpha", layoutOfSize (500, 260));
    const auto broken = library.getChildFile ("broken.zqx");
    ASSERT_TRUE (broken.replaceWithText ("not an instrument"));
    auto processor = makeProcessor();
    ASSERT_TRUE (waitUntilIdle (*processor));
    auto editor = openEditor (*processor);

    processor->loadInstrument (-1, broken.getFullPathName(), {}, false);
    ASSERT_TRUE (waitUntilIdle (*processor));
    editor->watchProcessor();

    EXPECT_FALSE (editor->getLoadingOverlay().isVisible());
    // The dialog title is the plugin's name string, and its text names the file that failed.
    EXPECT_EQ (dialogLog->messages, juce::StringArray ({ "Tansy Sampler Player" }));
    EXPECT_EQ (dialogLog->messageTexts,
               juce::StringArray ({ "Unable to load this instrument: " + broken.getFullPathName() }));
    // The editor keeps the width of the 500-wide layout that was already loaded, and the player
    // stays visible.
    EXPECT_EQ (editor->getWidth(), 500);
    EXPECT_TRUE (editor->getPlayer()->isVisible());

    // Watching again reports nothing more.
    editor->watchProcessor();
    EXPECT_EQ (dialogLog->messages.size(), 1);
}

// The environment variable caps sample memory for the load. It is unset only after waitUntilIdle,
// because the check happens while loading, before the editor watches.
TEST_F (LoadingOverlayInEditor, LoadWithoutMemoryForItsSamplesSaysHowMuchItNeeds)
{
    addInstrument ("a.zqx", "Alpha", layoutOfSize (500, 260));
    const auto path = addInstrument ("b.zqx", "Beta", layoutOfSize (500, 260));
    auto processor = makeProcessor();
    ASSERT_TRUE (waitUntilIdle (*processor));
    auto editor = openEditor (*processor);

    setEnvironmentVariable ("TANSY_SAMPLE_MEMORY_LIMIT_MB", "0");
    processor->loadInstrument (-1, path, {}, false);
    ASSERT_TRUE (waitUntilIdle (*processor));
    unsetEnvironmentVariable ("TANSY_SAMPLE_MEMORY_LIMIT_MB");
    editor->watchProcessor();
    // The message names the file and gives the samples' need (1 MB) against the limit (0 MB).
    EXPECT_EQ (dialogLog->messageTexts,
               juce::StringArray ({ "Unable to load this instrument: " + path
                                    + "\n\nIt needs 1 MB of memory for its samples; 0 MB are available." }));

    // Within the limit the same instrument loads, and says nothing.
    processor->loadInstrument (-1, path, {}, false);
    ASSERT_TRUE (waitUntilIdle (*processor));
    editor->watchProcessor();
    EXPECT_EQ (processor->getCurrentInstrumentPath(), path);
    // A successful reload adds no dialog text, so the count stays at the one earlier message.
    EXPECT_EQ (dialogLog->messageTexts.size(), 1);
}
