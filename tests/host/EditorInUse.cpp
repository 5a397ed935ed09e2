#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "tests/host/LenientXErrors.h"
#include "tests/host/XInput.h"
#include "tests/host/XScreenGrab.h"
#include "tests/support/VST3TestHost.h"
#include "tests/support/ZqxWriter.h"

// The editor used as a new user would: in the host's window, with the mouse, listening to the output.
namespace
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 256;
    const juce::Colour background { 0xFF203060 };
    const juce::Point<int> backgroundSpot { 300, 120 };
    const juce::Rectangle<int> labelArea { 20, 20, 300, 30 }, knobArea { 40, 80, 60, 60 },
        meterArea { 440, 70, 20, 120 }, keyboardArea { 0, 220, 500, 80 };

    juce::File bundleUnderTest()
    {
        return juce::File (TANSY_VST3_MODULE).getParentDirectory().getParentDirectory().getParentDirectory();
    }

    std::vector<std::uint8_t> solidPng (juce::Colour colour)
    {
        juce::Image image (juce::Image::ARGB, 40, 20, false);
        image.clear (image.getBounds(), colour);
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (image, out);
        const auto* data = static_cast<const std::uint8_t*> (out.getData());
        return { data, data + out.getDataSize() };
    }

    std::string box (const juce::Rectangle<int>& r)
    {
        return " x=\"" + std::to_string (r.getX()) + "\" y=\"" + std::to_string (r.getY()) + "\" width=\""
             + std::to_string (r.getWidth()) + "\" height=\"" + std::to_string (r.getHeight()) + "\"";
    }

    // Ten seconds of a saw wave under every key, on a surface with the instrument's name, a gain knob, the left
    // output's meter and a keyboard over a plain background; or the built-in default surface and skin.
    void writeInstrument (const juce::File& file, const std::string& name, bool ownLayout,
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

    bool sameImage (const juce::Image& a, const juce::Image& b)
    {
        if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
            return false;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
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

    class EditorInUse : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("tansy-in-use-" + juce::Uuid().toString());
            const auto library = root.getChildFile ("Library");
            library.createDirectory();
            writeInstrument (library.getChildFile ("Alpha.zqx"), "Alpha", true);
            writeInstrument (library.getChildFile ("Beta.zqx"), "Beta", true);
            writeInstrument (library.getChildFile ("Plain.zqx"), "Plain", false);

            const auto config = root.getChildFile ("config");
            setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
            juce::PropertiesFile::Options options;
            options.applicationName = "pluginsettings";
            options.filenameSuffix = "xml";
            juce::PropertiesFile settings (config.getChildFile ("Tansy Sampler Player/pluginsettings.xml"), options);
            settings.setValue ("Tansysoft:Tansy Sampler Player.instruments", library.getFullPathName());
            ASSERT_TRUE (settings.save());
        }

        void TearDown() override
        {
            unsetenv ("XDG_CONFIG_HOME");
            root.deleteRecursively();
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

        void closeWindow()
        {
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
        juce::File root;
    };
}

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
        while (sameImage (grabScreen (onScreen ({ secondItem.x, secondItem.y, 1, 1 })), beforeMenu)
               && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        movePointerTo (onScreen ({ secondItem.x, secondItem.y, 0, 0 }).getPosition());
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        pressPointer (true);
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        pressPointer (false);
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
    writeInstrument (root.getChildFile ("Library/Slow.zqx"), "Slow", true, accent.getARGB(), true);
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
