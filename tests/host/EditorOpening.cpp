#include "tests/host/EditorInUseFixture.h"
#include "tests/host/HostedInstance.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "tests/host/Watchdog.h"

// The editor opened the way a DAW opens it, with instruments whose layouts do not build and loads that fail, and
// the instrument's name clicked and double-clicked with the X pointer.

namespace
{
    const juce::String chooserTitle { "Open Instrument" }, menuTitle { "menu" };
    // The instrument line of the built-in surface.
    const juce::Rectangle<int> builtInNameLine { 173, 62, 286, 21 };
    constexpr int libraryMenuEntries = 8;

    // An instrument whose surface is the given layout text over the plain background.
    void writeInstrumentWithLayout (const juce::File& file, const std::string& name, const std::string& layout)
    {
        std::vector<std::int16_t> tone (2205, 3000);
        ZqxWriter().name (name).vendor ("Tansysoft").embedded (true).layoutXml (layout).image (solidPng (background))
            .group ("G").groupSettings ([] (ZGroupSettings& s) { s.active = 1; })
            .zone ("t.wav", wholeSample (tone.size())).embeddedSample (EmbeddedRecord::int16 (1, tone))
            .write (file.getFullPathName().toStdString());
    }

    // Polls from any thread until the condition holds or the bound passes.
    bool eventually (const std::function<bool()>& condition, int boundMs = 20000)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (boundMs);
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
        return true;
    }

    void clickHere()
    {
        pressPointer (true);
        pressPointer (false);
    }

    // The pointer comes to the point as a hand brings it, and rests there a moment before it clicks: a press
    // that comes with the jump would reach the plug-in before the pointer's new place.
    void click (juce::Point<int> screenPosition)
    {
        movePointerTo (screenPosition + juce::Point<int> (3, 3));
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        movePointerTo (screenPosition);
        std::this_thread::sleep_for (std::chrono::milliseconds (150));
        clickHere();
    }

    // Closes a menu or chooser that is still shown (Escape with the pointer over it; the chooser's file name box
    // takes Escape, so its "Cancel" button at the bottom right), so that the modal loop it runs ends.
    void closeLeftOpen()
    {
        eventually ([&] {
            bool any = false;
            if (const auto menu = shownTopLevelWindow (menuTitle); ! menu.isEmpty())
            {
                any = true;
                movePointerTo (menu.getCentre());
                tapEscapeKey();
            }
            if (const auto chooser = shownTopLevelWindow (chooserTitle); ! chooser.isEmpty())
            {
                any = true;
                click (chooser.getBottomRight() - juce::Point<int> (145, 25));
            }
            if (any)
                std::this_thread::sleep_for (std::chrono::milliseconds (300));
            return ! any;
        });
    }

    // Plays the user's hand on another thread while this thread runs the message loop, and with it the modal
    // loops that the plug-in's menus and choosers run here, until the hand is done.
    bool whileHandPlays (const std::function<void()>& hand)
    {
        const Watchdog watchdog ("the editor's menu or chooser", std::chrono::seconds (180));
        std::atomic<bool> done { false };
        std::thread thread ([&] {
            hand();
            closeLeftOpen();
            done = true;
        });
        const bool finished = VST3TestHost::runUntil ([&] { return done.load(); }, 120000);
        thread.join();
        return finished;
    }

    // The screen position of an entry (from 1) of a menu that is shown.
    juce::Point<int> menuEntry (int entry, int entries)
    {
        const auto menu = shownTopLevelWindow (menuTitle);
        const int border = 2, height = (menu.getHeight() - 2 * border) / entries;
        return { menu.getX() + 20, menu.getY() + border + height * (entry - 1) + height / 2 };
    }
}

class EditorOpening : public EditorInUse
{
protected:
    void SetUp() override
    {
        EditorInUse::SetUp();
        const auto& library = folder.library;
        ASSERT_TRUE (library.getChildFile ("0Broken.zqx").replaceWithText ("not an instrument"));
        writeInstrumentWithLayout (library.getChildFile ("Empty.zqx"), "Empty", "");
        writeInstrumentWithLayout (library.getChildFile ("Malformed.zqx"), "Malformed", "<player width=\"500\"><label");
        // Unknown entities with long names in one value: the parser copies the whole value for each.
        std::string entities = "<player width=\"500\"><label 8=\"";
        for (int i = 0; i < 400; ++i)
            entities += "&" + std::string (20000, 'n') + ";";
        writeInstrumentWithLayout (library.getChildFile ("Entities.zqx"), "Entities", entities + "\"/></player>");
        writeInstrumentWithLayout (library.getChildFile ("Surface.zqx"), "Surface",
                                   "<Surface width=\"500\" height=\"300\"><label x=\"1\" 2=\"1\"/></Surface>");

        ASSERT_TRUE (host.isValid()) << host.getError();
        instance = host.createInstance (sampleRate, blockSize);
        ASSERT_NE (instance, nullptr) << host.getError();
        VST3TestHost::prepare (*instance, sampleRate, blockSize);
        ASSERT_EQ (instance->getNumPrograms(), libraryMenuEntries);
    }

    void TearDown() override
    {
        if (editor != nullptr)
            closeWindow();
        instance.reset();
    }

    int programIndex (const juce::String& name) const
    {
        for (int i = 0; i < instance->getNumPrograms(); ++i)
            if (instance->getProgramName (i) == name)
                return i;
        return -1;
    }

    // Whether a save names the file: during its load, and after it loaded.
    bool stateNames (const juce::String& fileName) const
    {
        const auto state = HostedInstance::savedBlock (*instance);
        const auto* begin = static_cast<const char*> (state.getData());
        const auto* end = begin + state.getSize();
        const auto* name = fileName.toRawUTF8();
        return std::search (begin, end, name, name + std::strlen (name)) != end;
    }

    // Clicks the surface once at a point and, once the menu shows, its entry; true when the menu showed.
    bool chooseFromMenu (juce::Point<int> at, int entry)
    {
        bool menuShown = false;
        EXPECT_TRUE (whileHandPlays ([&] {
            click (onScreen ({ at.x, at.y, 0, 0 }).getPosition());
            menuShown = eventually ([] { return shown (menuTitle); });
            if (! menuShown)
                return;
            // A menu takes clicks only once it has been open for a moment.
            std::this_thread::sleep_for (std::chrono::milliseconds (300));
            const auto item = menuEntry (entry, libraryMenuEntries);
            click (item);
        }));
        return menuShown;
    }

    bool showsSurfaceOf (const juce::String& name)
    {
        return VST3TestHost::runUntil ([&] {
            return instance->getProgramName (instance->getCurrentProgram()) == name && ! stateNames ("0Broken.zqx")
                && editor->getWidth() == 500 && showsBackground();
        });
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
};

// The editor is built inside the host's createView; a layout that does not build is reported only once the
// host's calls have returned and the editor is on the screen, whether the instrument loaded before the editor
// opened (the second opening) or while it was open (possibly the first).
TEST_F (EditorOpening, ALayoutErrorIsShownOnlyOnceTheHostsCallsHaveReturned)
{
    struct Case { const char* instrument; juce::String title; };
    const Case cases[] { { "Empty", layoutErrorTitle }, { "Malformed", layoutErrorTitle }, { "Entities", layoutErrorTitle },
                         { "Surface", playerTitle } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.instrument);
        instance->setCurrentProgram (programIndex (c.instrument));
        ASSERT_TRUE (playsProgram (*instance, c.instrument));

        for (int opening = 0; opening < 2; ++opening)
        {
            SCOPED_TRACE (opening);
            openAsAHostDoes (*instance);
            ASSERT_NE (editor, nullptr);
            expectBoxThenClose (c.title);
            EXPECT_TRUE (VST3TestHost::runUntil ([this] { return showsBackground(); }));
            closeWindow();
        }
    }
}

// With no instrument loaded, the built-in surface offers the library from its instrument line; after a failed
// load the editor shows the last instrument that loaded, and another one can be chosen from its name.
TEST_F (EditorOpening, AfterAFailedLoadTheEditorOffersTheLibrary)
{
    // The library's first instrument does not load, and none did before: the editor says so first.
    ASSERT_TRUE (VST3TestHost::runUntil ([this] { return ! stateNames ("0Broken.zqx"); }));
    openAsAHostDoes (*instance);
    ASSERT_NE (editor, nullptr);
    expectBoxThenClose (playerTitle);
    ASSERT_TRUE (VST3TestHost::runUntil ([this] { return editor->getWidth() == 593 && editor->getHeight() == 242; }));
    EXPECT_TRUE (chooseFromMenu (builtInNameLine.getCentre(), 2));
    EXPECT_TRUE (showsSurfaceOf ("Alpha"));

    // A load that fails while the editor is open says so and leaves the surface.
    instance->setCurrentProgram (programIndex ({}));
    expectBoxThenClose (playerTitle);
    EXPECT_TRUE (VST3TestHost::runUntil ([this] { return ! stateNames ("0Broken.zqx"); }));
    closeWindow();

    // Opened again, the editor brings the last good instrument back; its name offers the library.
    openAsAHostDoes (*instance);
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (showsSurfaceOf ("Alpha"));
    EXPECT_TRUE (chooseFromMenu (labelArea.getCentre(), 3));
    EXPECT_TRUE (showsSurfaceOf ("Beta"));
}

// A real double click on the instrument's name, its clicks 40 or 120 ms apart, opens the "Open Instrument"
// chooser and no menu; a single click opens the library's menu.
TEST_F (EditorOpening, ADoubleClickOnTheNameOpensTheChooserAndASingleClickTheMenu)
{
    instance->setCurrentProgram (programIndex ("Alpha"));
    openAsAHostDoes (*instance);
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (showsSurfaceOf ("Alpha"));
    const auto name = onScreen ({ labelArea.getCentreX(), labelArea.getCentreY(), 0, 0 }).getPosition();

    for (const int gapMs : { 40, 120 })
    {
        SCOPED_TRACE (gapMs);
        std::atomic<bool> sawChooser { false }, sawMenu { false };
        EXPECT_TRUE (whileHandPlays ([&] {
            click (name);
            std::this_thread::sleep_for (std::chrono::milliseconds (gapMs));
            clickHere();
            sawChooser = eventually ([] { return shown (chooserTitle); }, 10000);
            sawMenu = shown (menuTitle);
        }));
        EXPECT_TRUE (sawChooser);
        EXPECT_FALSE (sawMenu);
    }

    EXPECT_TRUE (chooseFromMenu (labelArea.getCentre(), 3));
    EXPECT_TRUE (showsSurfaceOf ("Beta"));
}
