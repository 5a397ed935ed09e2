/*
 * Opens the plugin's editor through the built module in a desktop window of its own, and checks
 * what the X screen shows against a label drawn by this process's JUCE. SetUp writes two
 * instruments, Alpha and Beta, whose layout puts a label over a solid background image. openWindow
 * shows an editor and waits until a corner pixel has that background. The test then opens the
 * editor three times, switching the program between openings, while an audio thread keeps
 * processing. Each window leaves the desktop and has its pending calls delivered before its editor
 * is deleted.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "tests/host/BundleUnderTest.h"
#include "tests/host/HostTestFolder.h"
#include "tests/host/LenientXErrors.h"
#include "tests/host/XScreenGrab.h"
#include "tests/support/TestImages.h"
#include "tests/support/VST3TestHost.h"
#include "tests/support/ZqxWriter.h"

namespace
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 256;
    // The same colour is written into each instrument's image, filled behind the expected label
    // and compared with the grabbed corner pixel, so all three must stay equal.
    const juce::Colour background { 0xFF208040 };
    // These bounds match the label's x, y, width and height in the layout, so this area shifted by
    // the editor's screen position grabs just the label.
    const juce::Rectangle<int> labelArea { 20, 20, 300, 40 };

    // The instrument's name in a yellow label over its own green background.
    void writeInstrument (const juce::File& file, const std::string& name)
    {
        // Its width and height of 400 by 200 are the editor size the test expects, and its label
        // colour is the value expectedLabel uses for its text.
        const std::string layout = "<player width=\"400\" height=\"200\">"
                                   "<label x=\"20\" y=\"20\" width=\"300\" height=\"40\" 2=\"1\" 5=\"36\" 7=\"30\""
                                   " 16777957=\"ffffff00\"/></player>";
        std::vector<std::int16_t> tone (2205, 3000);
        ZqxWriter().name (name).vendor ("Tansysoft").embedded (true).layoutXml (layout).image (solidPng (background))
            .group ("G").groupSettings ([] (ZGroupSettings& s) { s.active = 1; })
            .zone ("t.wav", wholeSample (tone.size())).embeddedSample (EmbeddedRecord::int16 (1, tone))
            .write (file.getFullPathName().toStdString());
    }

    // How the label should look with a given text, drawn by this process's JUCE.
    juce::Image expectedLabel (const juce::String& text)
    {
        juce::Label label ({}, text);
        label.setFont (juce::Font ("<Sans-Serif>", 30.0f, juce::Font::plain));
        label.setJustificationType (juce::Justification::centred);
        label.setColour (juce::Label::textColourId, juce::Colour (0xffffff00));
        label.setBounds (labelArea.withZeroOrigin());

        // The image is cleared and then filled with the background, so pixels outside the glyphs
        // match the screen, and the label paints at the image's origin.
        juce::Image image (juce::Image::RGB, labelArea.getWidth(), labelArea.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (background);
        label.paintEntireComponent (g, false);
        return image;
    }

    // Walks over the size of a and assumes b is the same size. A pixel counts when its summed RGB
    // distance exceeds 60: (255,255,0) against (230,240,10) gives 25+15+10 = 50, which does not
    // count.
    int differingPixels (const juce::Image& a, const juce::Image& b)
    {
        int count = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                const int distance = std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen())
                                   + std::abs (p.getBlue() - q.getBlue());
                if (distance > 60)
                    ++count;
            }
        return count;
    }

    class EditorWindow : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            const auto& library = folder.library;
            writeInstrument (library.getChildFile ("Alpha.zqx"), "Alpha");
            writeInstrument (library.getChildFile ("Beta.zqx"), "Beta");

            ASSERT_TRUE (folder.writeSettings());
        }

        // Opens the instance's editor in a window of its own and waits until the window shows its surface.
        std::unique_ptr<juce::AudioProcessorEditor> openWindow (juce::AudioPluginInstance& instance)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());
            if (editor == nullptr)
                return nullptr;
            editor->setTopLeftPosition (50, 50);
            editor->addToDesktop (0);
            editor->setVisible (true);
            installLenientXErrorHandler();

            // Samples one pixel at (380,180), inside the 400 by 200 surface but outside the label,
            // for up to 20000 ms. On timeout the editor is dropped and null is returned, so the
            // caller's assert fails.
            const bool shown = VST3TestHost::runUntil ([&] {
                const auto shot = grabScreen (onScreen (*editor, { 380, 180, 1, 1 }));
                return shot.isValid() && shot.getPixelAt (0, 0) == background;
            }, 20000);
            return shown ? std::move (editor) : nullptr;
        }

        static juce::Rectangle<int> onScreen (juce::Component& c, juce::Rectangle<int> area)
        {
            // The area is given in editor coordinates and is moved onto the screen.
            return area + c.getScreenPosition();
        }

        VST3TestHost host { bundleUnderTest() };
        HostTestFolder folder { "tansy-window-" };
    };
}

TEST_F (EditorWindow, ShowsTheSurfaceWithTheInstrumentsNameAndReopensWhileProcessing)
{
    ASSERT_TRUE (host.isValid()) << host.getError();
    auto instance = host.createInstance (sampleRate, blockSize);
    ASSERT_NE (instance, nullptr) << host.getError();
    VST3TestHost::prepare (*instance, sampleRate, blockSize);
    ASSERT_TRUE (instance->hasEditor());

    std::atomic<bool> stop { false };
    // Alternates a note-on and a note-off on each block every 2 ms, holding the callback lock as a
    // host does, so each opening and closing overlaps processing.
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (instance->getTotalNumOutputChannels(), blockSize);
        for (int block = 0; ! stop.load(); ++block)
        {
            juce::MidiBuffer midi;
            midi.addEvent (block % 2 == 0 ? juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)
                                          : juce::MidiMessage::noteOff (1, 60), 0);
            {
                const juce::ScopedLock lock (instance->getCallbackLock());
                instance->processBlock (buffer, midi);
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    // The first instrument of the library loads by itself.
    ASSERT_TRUE (VST3TestHost::runUntil ([&] {
        return instance->getCurrentProgram() == 0 && instance->getProgramName (0) == "Alpha";
    }));

    // Round 0 keeps the program that loaded by itself. Round 1 sets program 1 (Beta) and round 2
    // sets program 0 (Alpha), so these names follow round % 2.
    const juce::String names[] { "Alpha", "Beta", "Alpha" };
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        const auto& name = names[round];
        if (round > 0)
            instance->setCurrentProgram (round % 2);

        auto editor = openWindow (*instance);
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 400);
        EXPECT_EQ (editor->getHeight(), 200);

        // The surface is painted, and the label shows this instrument's name (a load may still be finishing).
        juce::Image label;
        const auto expected = expectedLabel (name);
        const auto other = expectedLabel (name == "Alpha" ? "Beta" : "Alpha");
        // Passes when the grab is closer to this name than to the other one, rather than an exact
        // match, because the screen's rendering may differ from this process's.
        const bool shown = VST3TestHost::runUntil ([&] {
            label = grabScreen (onScreen (*editor, labelArea));
            return label.isValid() && differingPixels (label, expected) < differingPixels (label, other);
        });
        ASSERT_TRUE (label.isValid());
        const auto corner = grabScreen (onScreen (*editor, { 380, 180, 1, 1 }));
        ASSERT_TRUE (corner.isValid());
        EXPECT_EQ (corner.getPixelAt (0, 0), background);
        EXPECT_TRUE (shown) << differingPixels (label, expected) << " pixels differ from \"" << name << "\", "
                            << differingPixels (label, other) << " from the other name";
        // Comparing with a label that has empty text shows that glyphs were drawn at all: more
        // than 20 pixels must differ.
        EXPECT_GT (differingPixels (label, expectedLabel ({})), 20) << "the label shows no text";

        // JUCE's host window posts calls to itself on X events: off the screen first, and those calls delivered,
        // before it is deleted.
        editor->removeFromDesktop();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        editor.reset();
        installLenientXErrorHandler();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    // The thread uses the instance, so it is stopped and joined before the instance is destroyed;
    // a joinable std::thread that is destroyed would also terminate the process.
    stop = true;
    audio.join();
}
