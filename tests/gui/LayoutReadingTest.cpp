#include <gtest/gtest.h>

#include <memory>

#include "gui/CPlayerGUI.h"
#include "gui/PlayerImageDecoder.h"
#include "gui/PlayerLayoutInput.h"
#include "tests/gui/PlayerLayoutFixture.h"
#include "tests/gui/ProgressiveJpeg.h"

// A layout is read on a thread of its own. These tests hold that read until they let it go, so that a build
// certainly returns before its surface exists.
namespace
{
    // Reads a layout only once let go.
    struct HeldRead
    {
        std::shared_ptr<juce::WaitableEvent> letGo = std::make_shared<juce::WaitableEvent> (true);

        LayoutReader::Reading::ReadFunction function() const
        {
            return [event = letGo] (const PlayerLayoutSource& source) {
                event->wait();
                return LayoutReader::read (source);
            };
        }
        void release() const { letGo->signal(); }
    };

    // Builds return at once, whatever their read does.
    struct BuildsDoNotWait
    {
        BuildsDoNotWait() { CPlayerGUI::setBuildWait (0); }
        ~BuildsDoNotWait() { CPlayerGUI::setBuildWait (600000); }
    };

    bool runUntil (const std::function<bool()>& done, int timeoutMs = 20000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! done())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
        return true;
    }

    const std::string twoKnobs = "<player width=\"320\" height=\"200\"><knob/><knob/></player>";

}

TEST (LayoutReading, TheBuildReturnsBeforeItsReadAndTheSurfaceFollowsFromTheMessageLoop)
{
    const BuildsDoNotWait noWait;
    HeldRead held;
    CPlayerGUI gui (PlayerLayoutSource { twoKnobs, {}, 0xff204060 });
    int built = 0;
    gui.onBuilt = [&built] { ++built; };
    gui.setReadFunction (held.function());

    gui.buildLayout();
    EXPECT_TRUE (gui.isReading());
    EXPECT_EQ (built, 0);
    EXPECT_EQ (gui.getNumChildComponents(), 0);
    EXPECT_EQ (gui.getBounds(), juce::Rectangle<int> (0, 0, 600, 250));
    EXPECT_EQ (snapshot (gui).getPixelAt (10, 10), juce::Colour (0xff204060));

    held.release();
    ASSERT_TRUE (runUntil ([&built] { return built > 0; }));
    EXPECT_EQ (built, 1);
    EXPECT_FALSE (gui.isReading());
    EXPECT_EQ (gui.getKnobs().size(), 2);
    EXPECT_EQ (gui.getBounds(), juce::Rectangle<int> (0, 0, 320, 200));
}

// A read past the time limit makes the layout a bad one; when it ends after all, nothing of it is used.
TEST (LayoutReading, AReadPastTheTimeLimitCountsAsALayoutError)
{
    const BuildsDoNotWait noWait;
    HeldRead held;
    juce::StringArray titles, texts;
    int built = 0;
    {
        CPlayerGUI gui (PlayerLayoutSource { twoKnobs, {}, 0 });
        gui.setErrorReporter ([&] (const juce::String& title, const juce::String& text) {
            titles.add (title);
            texts.add (text);
        });
        gui.onBuilt = [&built] { ++built; };
        gui.setReadTimeLimit (50);
        gui.setReadFunction (held.function());

        gui.buildLayout();
        ASSERT_TRUE (runUntil ([&built] { return built > 0; }));
        EXPECT_EQ (titles, juce::StringArray ("Layout XML Format Error"));
        EXPECT_TRUE (texts[0].contains ("took longer")) << texts[0];
        EXPECT_FALSE (gui.isReading());
        EXPECT_EQ (gui.getNumChildComponents(), 0);
        EXPECT_EQ (gui.getBounds(), juce::Rectangle<int> (0, 0, 600, 250));

        held.release();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        EXPECT_EQ (gui.getNumChildComponents(), 0);
        EXPECT_EQ (built, 1);
    }

    // A surface that goes while its read runs leaves the read to end by itself.
    HeldRead second;
    {
        CPlayerGUI gui (PlayerLayoutSource { twoKnobs, {}, 0 });
        gui.setReadFunction (second.function());
        gui.buildLayout();
        EXPECT_TRUE (gui.isReading());
    }
    second.release();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

// A newer build replaces a read still running: its surface stays when the older read ends.
TEST (LayoutReading, ANewerBuildWinsOverAReadStillRunning)
{
    const BuildsDoNotWait noWait;
    HeldRead held;
    CPlayerGUI gui (PlayerLayoutSource { twoKnobs, {}, 0 });
    gui.setReadFunction (held.function());
    gui.buildLayout();

    gui.setReadFunction (LayoutReader::read);
    gui.buildLayout (PlayerLayoutSource { "<player width=\"100\" height=\"90\"><label/></player>", {}, 0 });
    ASSERT_TRUE (gui.finishBuild());
    held.release();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (gui.getLabels().size(), 1);
    EXPECT_TRUE (gui.getKnobs().isEmpty());
    EXPECT_EQ (gui.getBounds(), juce::Rectangle<int> (0, 0, 100, 90));
}

// Each scan of a JPEG makes its decoder go over the whole image: beyond the limit the image does not decode, as a
// layout image or as the background.
TEST (LayoutReading, AJpegWithMoreScansThanTheLimitDoesNotDecode)
{
    const auto ownScans = jpegScans (progressiveJpeg (64, 48));
    ASSERT_GT (ownScans, 1);
    const auto atLimit = progressiveJpeg (64, 48, PlayerImageDecoder::maximumJpegScans - ownScans);
    const auto beyond = progressiveJpeg (64, 48, PlayerImageDecoder::maximumJpegScans - ownScans + 1);
    ASSERT_EQ (jpegScans (atLimit), PlayerImageDecoder::maximumJpegScans);

    const auto decoded = PlayerLayoutInput::loadImage (atLimit.getData(), atLimit.getSize());
    ASSERT_EQ (decoded.getBounds(), juce::Rectangle<int> (0, 0, 64, 48));
    EXPECT_NEAR (decoded.getPixelAt (10, 20).getRed(), 30, 3);
    EXPECT_FALSE (PlayerLayoutInput::loadImage (beyond.getData(), beyond.getSize()).isValid());

    BuiltSurface surface ("<player><images>" + imageElement ("1", beyond) + imageElement ("2", atLimit)
                              + "</images><knob 1=\"1\"/><knob 1=\"2\"/></player>",
                          beyond);
    EXPECT_TRUE (surface.errorTitles.isEmpty());
    EXPECT_FALSE (surface.gui.getBackgroundImage().isValid());
    EXPECT_FALSE (surface.gui.findImage (1).isValid());
    EXPECT_TRUE (surface.gui.findImage (2).isValid());
}
