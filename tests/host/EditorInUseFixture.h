#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "tests/host/BundleUnderTest.h"
#include "tests/host/HostTestFolder.h"
#include "tests/host/LenientXErrors.h"
#include "tests/host/Watchdog.h"
#include "tests/host/XInput.h"
#include "tests/host/XScreenGrab.h"
#include "tests/host/XWindows.h"
#include "tests/support/TestImages.h"
#include "tests/support/VST3TestHost.h"
#include "tests/support/ZqxWriter.h"

// The editor in the host's window, used with the X server's pointer while the output is listened to.
namespace EditorInUseSupport
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 256;
    const juce::Colour background { 0xFF203060 };
    const juce::Point<int> backgroundSpot { 300, 120 };
    const juce::Rectangle<int> labelArea { 20, 20, 300, 30 }, knobArea { 40, 80, 60, 60 },
        meterArea { 440, 70, 20, 120 }, keyboardArea { 0, 220, 500, 80 };
    // The titles of the plug-in's boxes: a layout that does not build, and a failed load.
    const juce::String layoutErrorTitle { "Layout XML Format Error" }, playerTitle { "Tansy Sampler Player" };

    inline bool shown (const juce::String& title)
    {
        return ! shownTopLevelWindow (title).isEmpty();
    }

    inline std::string box (const juce::Rectangle<int>& r)
    {
        return " x=\"" + std::to_string (r.getX()) + "\" y=\"" + std::to_string (r.getY()) + "\" width=\""
             + std::to_string (r.getWidth()) + "\" height=\"" + std::to_string (r.getHeight()) + "\"";
    }

    // Ten seconds of a saw wave under every key, on a surface with the instrument's name, a gain knob, the left
    // output's meter and a keyboard over a plain background; or the built-in default surface and skin.
    inline void writeInstrument (const juce::File& file, const std::string& name, bool ownLayout,
                          std::uint32_t accentColour = 0, bool sampleMissing = false)
    {
        const auto defaultLayout = juce::File (TANSY_DEFAULT_LAYOUT).loadFileAsString().toStdString();
        const std::string layout = "<player width=\"500\" height=\"300\">"
                                   "<label" + box (labelArea) + " 2=\"1\" 7=\"20\" 16777957=\"ffffffff\"/>"
                                   "<knob" + box (knobArea) + " 2=\"2\"/>"
                                   "<meter" + box (meterArea) + " 2=\"33\"/>"
                                   "<keyboard" + box (keyboardArea) + "/></player>";
        std::vector<std::int16_t> saw (441000);
        for (std::size_t i = 0; i < saw.size(); ++i)
            saw[i] = static_cast<std::int16_t> ((i % 100) * 300 - 15000);

        ZqxWriter writer;
        writer.name (name).vendor ("Tansysoft").embedded (! sampleMissing);
        writer.instrumentSettings ([accentColour] (ZInstrumentSettings& s) { s.accentColour = accentColour; });
        if (ownLayout)
            writer.layoutXml (layout).image (solidPng (background));
        else
            writer.layoutXml (defaultLayout);
        writer.group ("G").groupSettings ([] (ZGroupSettings& s) { s.active = 1; });
        if (sampleMissing)
            writer.zone ("missing.wav", wholeSample (saw.size()));
        else
            writer.zone ("saw.wav", wholeSample (saw.size())).embeddedSample (EmbeddedRecord::int16 (1, saw));
        writer.write (file.getFullPathName().toStdString());
    }

    // Renders blocks without pause on its own thread and keeps the loudest sample of the blocks since the last
    // reset.
    class AudioRunner
    {
    public:
        explicit AudioRunner (juce::AudioPluginInstance& p) : instance (p), thread ([this] { run(); }) {}
        ~AudioRunner()
        {
            stop = true;
            thread.join();
        }

        // The loudest sample of the next blocks after this call.
        float peakOfNextBlocks (int count)
        {
            const auto start = blocks.load();
            peak = 0.0f;
            VST3TestHost::runUntil ([&] { return blocks.load() >= start + count + 1; });
            return peak.load();
        }

    private:
        void run()
        {
            juce::AudioBuffer<float> buffer (instance.getTotalNumOutputChannels(), blockSize);
            while (! stop.load())
            {
                juce::MidiBuffer midi;
                {
                    const juce::ScopedLock lock (instance.getCallbackLock());
                    instance.processBlock (buffer, midi);
                }
                const float blockPeak = buffer.getMagnitude (0, 0, blockSize);
                if (blockPeak > peak.load())
                    peak = blockPeak;
                ++blocks;
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        }

        juce::AudioPluginInstance& instance;
        std::atomic<bool> stop { false };
        std::atomic<float> peak { 0.0f };
        std::atomic<int> blocks { 0 };
        std::thread thread;
    };

}

using namespace EditorInUseSupport;

class EditorInUse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto& library = folder.library;
        writeInstrument (library.getChildFile ("Alpha.zqx"), "Alpha", true);
        writeInstrument (library.getChildFile ("Beta.zqx"), "Beta", true);
        writeInstrument (library.getChildFile ("Plain.zqx"), "Plain", false);

        ASSERT_TRUE (folder.writeSettings());
    }

    juce::Rectangle<int> onScreen (juce::Rectangle<int> area) const { return area + editor->getScreenPosition(); }
    juce::Image grab (juce::Rectangle<int> area) const { return grabScreen (onScreen (area)); }

    bool showsBackground() const
    {
        const auto shot = grab ({ backgroundSpot.x, backgroundSpot.y, 1, 1 });
        return shot.isValid() && shot.getPixelAt (0, 0) == background;
    }

    void openWindow (juce::AudioPluginInstance& instance)
    {
        editor.reset (instance.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->setTopLeftPosition (50, 50);
        editor->addToDesktop (0);
        editor->setVisible (true);
        installLenientXErrorHandler();
        ASSERT_TRUE (VST3TestHost::runUntil ([this] { return showsBackground(); }));
    }

    // The host's createView, then its window and the view attached to it, as a DAW does; none of these calls may
    // open a box (a hang here, the old fault, ends the run through the watchdog).
    void openAsAHostDoes (juce::AudioPluginInstance& instance)
    {
        const Watchdog watchdog ("opening the editor", std::chrono::seconds (120));
        editor.reset (instance.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        for (const auto& title : { layoutErrorTitle, playerTitle })
            EXPECT_FALSE (topLevelWindowExists (title)) << "\"" << title << "\" opened inside createView";

        editor->setTopLeftPosition (50, 50);
        editor->addToDesktop (0);
        editor->setVisible (true);
        installLenientXErrorHandler();
        for (const auto& title : { layoutErrorTitle, playerTitle })
            EXPECT_FALSE (topLevelWindowExists (title)) << "\"" << title << "\" opened inside attached";
    }

    // The box appears from the message loop; then it is closed as a user does.
    static void expectBoxThenClose (const juce::String& title)
    {
        EXPECT_TRUE (VST3TestHost::runUntil ([&] { return shown (title); })) << "no \"" << title << "\" box";
        const bool closed = VST3TestHost::runUntil ([&] {
            if (const auto box = shownTopLevelWindow (title); ! box.isEmpty())
            {
                movePointerTo (box.getCentre());
                tapEscapeKey();
                juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
            }
            return ! topLevelWindowExists (title);
        });
        EXPECT_TRUE (closed) << "the \"" << title << "\" box did not close";
    }

    void closeWindow()
    {
        // JUCE's host window posts calls to itself on X events: off the screen first, and those calls delivered,
        // before it is deleted.
        editor->removeFromDesktop();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        editor.reset();
        installLenientXErrorHandler();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    void mouse (juce::Point<int> at, bool down)
    {
        ASSERT_TRUE (movePointerTo (onScreen ({ at.x, at.y, 0, 0 }).getPosition()));
        ASSERT_TRUE (pressPointer (down));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    }

    // Drags from one point of the surface to another in small steps, as a hand does.
    void drag (juce::Point<int> from, juce::Point<int> to)
    {
        mouse (from, true);
        for (int step = 1; step <= 10; ++step)
        {
            const auto p = from + (to - from) * step / 10;
            ASSERT_TRUE (movePointerTo (onScreen ({ p.x, p.y, 0, 0 }).getPosition()));
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }
        mouse (to, false);
    }

    static bool playsProgram (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        return VST3TestHost::runUntil ([&] {
            return instance.getProgramName (instance.getCurrentProgram()) == name;
        });
    }

    static juce::Array<float> parameterValues (juce::AudioPluginInstance& instance)
    {
        juce::Array<float> values;
        for (auto* p : instance.getParameters())
            values.add (p->getValue());
        return values;
    }

    VST3TestHost host { bundleUnderTest() };
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    HostTestFolder folder { "tansy-in-use-" };
};
