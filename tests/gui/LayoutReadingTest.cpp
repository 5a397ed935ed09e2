#include <gtest/gtest.h>

#include <memory>
#include <new>

#include "gui/CPlayerGUI.h"
#include "gui/PlayerImageDecoder.h"
#include "gui/PlayerLayoutInput.h"
#include "gui/ReadingThreads.h"
#include "tests/gui/PlayerLayoutFixture.h"
#include "tests/gui/ProgressiveJpeg.h"

// A layout is read on a thread of its own. These tests hold that read until they let it go, so that a build
// certainly returns before its surface exists, and count the reads that begin.
namespace
{
    // Reads a layout once let go. Meanwhile it stops when told to (its safe points), unless it ignores that.
    struct HeldRead
    {
        struct Shared
        {
            juce::WaitableEvent letGo { true };
            std::atomic<bool> ignoreStop { false };
            std::atomic<int> begun { 0 }, stopped { 0 };
        };
        std::shared_ptr<Shared> shared = std::make_shared<Shared>();

        LayoutReads::ReadFunction function() const
        {
            return [s = shared] (const PlayerLayoutSource& source, const LayoutReader::StopQuery& shouldStop) {
                ++s->begun;
                while (! s->letGo.wait (1))
                {
                    if (shouldStop() && ! s->ignoreStop)
                    {
                        ++s->stopped;
                        return LayoutReader::stoppedRead();
                    }
                }
                return LayoutReader::read (source, shouldStop);
            };
        }
        void release() const { shared->letGo.signal(); }
        int begun() const { return shared->begun; }
        int stopped() const { return shared->stopped; }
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
    const std::string oneLabel = "<player width=\"100\" height=\"90\"><label/></player>";

    // A surface of an instance's reads, as an editor makes it.
    struct Surface
    {
        Surface (std::shared_ptr<LayoutReads> reads, const std::string& layout) : gui (PlayerLayoutSource { layout, {}, 0 })
        {
            gui.setLayoutReads (std::move (reads));
            gui.onBuilt = [this] { ++built; };
            gui.setErrorReporter ([this] (const juce::String&, const juce::String& text) { errors.add (text); });
            gui.buildLayout();
        }
        CPlayerGUI gui;
        int built = 0;
        juce::StringArray errors;
    };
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

// The limit counts the read's own processor time: a read that works past it makes the layout a bad one (and stops),
// while one that waits, as a read does that other work keeps from the processor, is waited for however long.
TEST (LayoutReading, OnlyTheReadsOwnProcessorTimeCountsAgainstTheLimit)
{
    const BuildsDoNotWait noWait;
    std::atomic<bool> working { true };
    std::atomic<int> stopped { 0 };
    auto reads = std::make_shared<LayoutReads> ([&] (const PlayerLayoutSource&, const LayoutReader::StopQuery& shouldStop) {
        // Busy until told to stop.
        while (! shouldStop()) {}
        ++stopped;
        return LayoutReader::stoppedRead();
    });
    {
        Surface busy (reads, twoKnobs);
        busy.gui.setReadTimeLimit (50);
        ASSERT_TRUE (runUntil ([&busy] { return busy.built > 0; }));
        EXPECT_EQ (busy.errors, juce::StringArray ("Reading the layout took longer than 0.1 seconds"));
        EXPECT_FALSE (busy.gui.isReading());
        EXPECT_EQ (busy.gui.getNumChildComponents(), 0);
        ASSERT_TRUE (runUntil ([&stopped] { return stopped > 0; })) << "the read nobody waits for stops";
    }

    HeldRead held;
    Surface waiting (std::make_shared<LayoutReads> (held.function()), twoKnobs);
    waiting.gui.setReadTimeLimit (50);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_TRUE (waiting.errors.isEmpty());
    EXPECT_TRUE (waiting.gui.isReading());
    held.release();
    ASSERT_TRUE (runUntil ([&waiting] { return waiting.built > 0; }));
    EXPECT_EQ (waiting.gui.getKnobs().size(), 2);
    EXPECT_TRUE (waiting.errors.isEmpty());
}

// A newer build replaces a read still running: that read stops unused, and the newer one follows it.
TEST (LayoutReading, ANewerBuildStopsTheReadItReplaces)
{
    const BuildsDoNotWait noWait;
    HeldRead held;
    auto reads = std::make_shared<LayoutReads> (held.function());
    Surface surface (reads, twoKnobs);
    ASSERT_TRUE (runUntil ([&held] { return held.begun() == 1; }));

    surface.gui.buildLayout (PlayerLayoutSource { oneLabel, {}, 0 });
    ASSERT_TRUE (runUntil ([&held] { return held.stopped() == 1; }));
    held.release();
    ASSERT_TRUE (surface.gui.finishBuild());
    EXPECT_EQ (held.begun(), 2);
    EXPECT_EQ (surface.gui.getLabels().size(), 1);
    EXPECT_TRUE (surface.gui.getKnobs().isEmpty());
    EXPECT_EQ (surface.gui.getBounds(), juce::Rectangle<int> (0, 0, 100, 90));
}

// An editor reopened on the same instrument takes the read in flight, even one told to stop that has not reached a
// safe point yet, and a surface built while another shows the same layout takes its result: neither starts a read.
// Once every surface is gone the instance keeps nothing of the layout, and the next one reads it again.
TEST (LayoutReading, AReopenedEditorTakesTheReadInFlightOrTheResultShownElsewhere)
{
    const BuildsDoNotWait noWait;
    HeldRead held;
    held.shared->ignoreStop = true;
    auto reads = std::make_shared<LayoutReads> (held.function());

    {
        // Opened, and closed while its read runs.
        Surface closed (reads, twoKnobs);
        ASSERT_TRUE (runUntil ([&held] { return held.begun() == 1; }));
    }
    {
        Surface reopened (reads, twoKnobs);
        held.release();
        ASSERT_TRUE (runUntil ([&reopened] { return reopened.built > 0; }));
        EXPECT_EQ (reopened.gui.getKnobs().size(), 2);

        Surface beside (reads, twoKnobs);
        EXPECT_EQ (beside.built, 1) << "built from the result shown beside it, within the build";
        EXPECT_EQ (beside.gui.getKnobs().size(), 2);
        EXPECT_EQ (reads->readsBegun(), 1);
    }

    Surface again (reads, twoKnobs);
    ASSERT_TRUE (runUntil ([&again] { return again.built > 0; }));
    EXPECT_EQ (again.gui.getKnobs().size(), 2);
    EXPECT_EQ (held.begun(), 2);
    EXPECT_EQ (reads->readsBegun(), 2);
}

// A read whose memory cannot be had is a layout error that says so, whatever throws; the reading thread lives on and
// reads the next layout.
TEST (LayoutReading, AReadWithoutMemoryIsALayoutErrorAndTheNextReadRuns)
{
    auto reads = std::make_shared<LayoutReads> ([] (const PlayerLayoutSource& source, const LayoutReader::StopQuery& shouldStop) {
        if (source.layoutXml == twoKnobs)
            throw std::bad_alloc();
        return LayoutReader::read (source, shouldStop);
    });

    {
        Surface failing (reads, twoKnobs);
        ASSERT_TRUE (runUntil ([&failing] { return failing.built > 0; }));
        EXPECT_EQ (failing.errors, juce::StringArray ({ LayoutReader::outOfMemoryText() }));
        EXPECT_TRUE (failing.gui.getKnobs().isEmpty());
    }

    Surface next (reads, oneLabel);
    ASSERT_TRUE (runUntil ([&next] { return next.built > 0; }));
    EXPECT_TRUE (next.errors.isEmpty());
    EXPECT_EQ (next.gui.getLabels().size(), 1);
}

// However quickly editors open and close, an instance reads one layout at a time, and a read that nobody waits for
// stops: nothing is left running.
TEST (LayoutReading, EditorsOpenedAndClosedLeaveNoReadsBehind)
{
    const BuildsDoNotWait noWait;
    ReadingThreads threads;
    std::atomic<int> atOnce { 0 }, most { 0 };
    auto reads = std::make_shared<LayoutReads> ([&] (const PlayerLayoutSource&, const LayoutReader::StopQuery& shouldStop) {
            most = std::max (most.load(), ++atOnce);
            while (! shouldStop())
                juce::Thread::sleep (1);
            --atOnce;
            return LayoutReader::stoppedRead();
        },
        threads);

    for (int cycle = 0; cycle < 30; ++cycle)
    {
        Surface surface (reads, cycle % 2 == 0 ? twoKnobs : oneLabel);
        EXPECT_LE (threads.running(), 1);
    }
    ASSERT_TRUE (runUntil ([&threads] { return threads.running() == 0; }));
    EXPECT_LE (most, 1);
    EXPECT_EQ (atOnce, 0);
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
