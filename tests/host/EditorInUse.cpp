#include "tests/host/EditorInUseFixture.h"

#include <atomic>
#include <thread>

// The editor used as a new user would: in the host's window, with the mouse, listening to the output.

TEST_F (EditorInUse, PlayTurnAKnobWatchTheMeterAndChooseAnotherInstrument)
{
    ASSERT_TRUE (host.isValid()) << host.getError();
    auto instance = host.createInstance (sampleRate, blockSize);
    ASSERT_NE (instance, nullptr) << host.getError();
    VST3TestHost::prepare (*instance, sampleRate, blockSize);
    ASSERT_TRUE (playsProgram (*instance, "Alpha"));

    AudioRunner audio (*instance);
    openWindow (*instance);
    EXPECT_EQ (editor->getWidth(), 500);
    EXPECT_EQ (editor->getHeight(), 300);
    EXPECT_EQ (audio.peakOfNextBlocks (4), 0.0f);

    // A key held on the on-screen keyboard sounds, shows pressed and moves the meter.
    const juce::Point<int> key { 250, 290 };
    const auto keyAtRest = grab ({ key.x, key.y, 1, 1 });
    const auto meterAtRest = grab (meterArea);
    mouse (key, true);
    EXPECT_TRUE (VST3TestHost::runUntil ([&] { return ! sameImage (grab ({ key.x, key.y, 1, 1 }), keyAtRest); }));
    const float loud = audio.peakOfNextBlocks (20);
    EXPECT_GT (loud, 0.05f);
    juce::Image meterPlaying;
    EXPECT_TRUE (VST3TestHost::runUntil ([&] {
        meterPlaying = grab (meterArea);
        return ! sameImage (meterPlaying, meterAtRest);
    })) << "the meter did not move";
    mouse (key, false);
    EXPECT_TRUE (VST3TestHost::runUntil ([&] { return audio.peakOfNextBlocks (4) == 0.0f; }));
    EXPECT_TRUE (VST3TestHost::runUntil ([&] { return ! sameImage (grab (meterArea), meterPlaying); }))
        << "the meter did not fall";

    // Turning the gain knob right down makes the same key much quieter; the host's parameters do not move.
    const auto parameters = parameterValues (*instance);
    drag (knobArea.getCentre(), knobArea.getCentre() + juce::Point<int> (0, 200));
    mouse (key, true);
    EXPECT_TRUE (VST3TestHost::runUntil ([&] { return audio.peakOfNextBlocks (1) > 0.0f; }));
    const float quiet = audio.peakOfNextBlocks (20);
    mouse (key, false);
    EXPECT_GT (quiet, 0.0f);
    EXPECT_LT (quiet, loud / 10.0f);
    EXPECT_EQ (parameterValues (*instance), parameters);

    // The instrument's name opens the library menu; its second entry loads Beta. The menu runs its own loop
    // on this thread, so another thread plays the user's hand.
    const auto label = labelArea.getCentre();
    const juce::Point<int> secondItem = label + juce::Point<int> (15, 32);
    const auto beforeMenu = grab ({ secondItem.x, secondItem.y, 1, 1 });
    std::atomic<bool> handDone { false };
    std::thread hand ([&] {
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        const auto menuShows = [&] {
            return ! sameImage (grabScreen (onScreen ({ secondItem.x, secondItem.y, 1, 1 })), beforeMenu);
        };
        while (! menuShows() && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        const auto item = onScreen ({ secondItem.x - 4, secondItem.y - 4, 8, 8 });
        const auto unlit = grabScreen (item);
        movePointerTo (onScreen ({ secondItem.x, secondItem.y, 0, 0 }).getPosition());

        // A click counts once the menu has seen the pointer over the item and lit it.
        while (sameImage (grabScreen (item), unlit) && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        pressPointer (true);
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        pressPointer (false);

        // A menu still open after the click is closed, so that the test ends with a failure rather than a hang.
        while (menuShows() && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        if (menuShows())
            tapEscapeKey();
        handDone = true;
    });
    ASSERT_TRUE (movePointerTo (onScreen ({ label.x, label.y, 0, 0 }).getPosition()));
    ASSERT_TRUE (pressPointer (true));
    ASSERT_TRUE (pressPointer (false));
    const bool chosen = VST3TestHost::runUntil ([&] {
        return handDone.load() && instance->getProgramName (instance->getCurrentProgram()) == "Beta";
    });
    hand.join();
    EXPECT_TRUE (chosen) << "now " << instance->getProgramName (instance->getCurrentProgram());
    EXPECT_TRUE (VST3TestHost::runUntil ([this] { return showsBackground(); }));

    closeWindow();
    EXPECT_EQ (audio.peakOfNextBlocks (4), 0.0f);
}

// A load that waits for the user (a sample is missing and a folder chooser asks for it) outlasts the overlay's
// delay: the overlay covers the surface in the instrument's colour with a turning spinner until the chooser is
// cancelled and the load ends.
TEST_F (EditorInUse, ALoadThatWaitsShowsTheOverlayUntilItEnds)
{
    const juce::Colour accent { 0xFFC04080 };
    writeInstrument (folder.library.getChildFile ("Slow.zqx"), "Slow", true, accent.getARGB(), true);
    ASSERT_TRUE (host.isValid()) << host.getError();
    auto instance = host.createInstance (sampleRate, blockSize);
    ASSERT_NE (instance, nullptr) << host.getError();
    VST3TestHost::prepare (*instance, sampleRate, blockSize);
    ASSERT_TRUE (playsProgram (*instance, "Alpha"));
    openWindow (*instance);

    // The overlay's spinner stands at the middle of the surface, above its text and bar.
    const auto corner = onScreen ({ 10, 10, 1, 1 });
    const auto spinner = onScreen ({ (500 - 50) / 2, (300 - 125) / 2, 50, 50 });
    std::atomic<bool> sawOverlay { false }, sawSpinnerTurn { false }, sawOverlayGo { false };
    std::thread hand ([&] {
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        const auto cornerIs = [&] (juce::Colour c) {
            const auto shot = grabScreen (corner);
            return shot.isValid() && shot.getPixelAt (0, 0) == c;
        };
        while (! cornerIs (accent) && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        sawOverlay = cornerIs (accent);

        const auto first = grabScreen (spinner);
        while (! sawSpinnerTurn && juce::Time::getMillisecondCounter() < deadline)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
            sawSpinnerTurn = ! sameImage (grabScreen (spinner), first);
        }

        // Cancels the chooser (again, should the first key reach it before it has the focus).
        while (cornerIs (accent) && juce::Time::getMillisecondCounter() < deadline)
        {
            tapEscapeKey();
            std::this_thread::sleep_for (std::chrono::milliseconds (300));
        }
        sawOverlayGo = ! cornerIs (accent);
    });

    instance->setCurrentProgram (3);
    const bool ended = VST3TestHost::runUntil ([&] { return sawOverlayGo.load(); });
    hand.join();
    EXPECT_TRUE (sawOverlay);
    EXPECT_TRUE (sawSpinnerTurn);
    EXPECT_TRUE (ended);
    EXPECT_TRUE (VST3TestHost::runUntil ([this] { return showsBackground(); }));
    closeWindow();
}

// The built-in default surface; with TANSY_EDITOR_PICTURE set, its picture is written there as PNG.
TEST_F (EditorInUse, DefaultSurfaceFillsTheWindow)
{
    ASSERT_TRUE (host.isValid()) << host.getError();
    auto instance = host.createInstance (sampleRate, blockSize);
    ASSERT_NE (instance, nullptr) << host.getError();
    VST3TestHost::prepare (*instance, sampleRate, blockSize);
    ASSERT_TRUE (playsProgram (*instance, "Alpha"));
    instance->setCurrentProgram (2);
    ASSERT_TRUE (playsProgram (*instance, "Plain"));

    std::unique_ptr<juce::AudioProcessorEditor> window (instance->createEditorIfNeeded());
    ASSERT_NE (window, nullptr);
    editor = std::move (window);
    editor->setTopLeftPosition (50, 50);
    editor->addToDesktop (0);
    editor->setVisible (true);
    installLenientXErrorHandler();

    // The default layout covers the window; the picture settles once everything is painted.
    juce::Image shot, previous;
    ASSERT_TRUE (VST3TestHost::runUntil ([&] {
        previous = shot;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        shot = grab (editor->getLocalBounds());
        return shot.isValid() && sameImage (shot, previous);
    }));
    EXPECT_EQ (editor->getWidth(), 593);
    EXPECT_EQ (editor->getHeight(), 242);

    juce::HashMap<juce::uint32, int> colours;
    for (int y = 0; y < shot.getHeight(); y += 3)
        for (int x = 0; x < shot.getWidth(); x += 3)
            colours.set (shot.getPixelAt (x, y).getARGB(), 1);
    EXPECT_GT (colours.size(), 20) << "the surface looks empty";
    EXPECT_GT (shot.getPixelAt (20, 232).getBrightness(), 0.8f) << "no white keys at the bottom";
    EXPECT_LT (shot.getPixelAt (300, 120).getBrightness(), 0.6f) << "no skin behind the knobs";

    if (const auto* path = std::getenv ("TANSY_EDITOR_PICTURE"))
    {
        juce::File file (path);
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (shot, out));
    }
    closeWindow();
}
