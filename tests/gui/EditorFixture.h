#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "gui/CKVTGUI.h"
#include "plugin/CKVT.h"
#include "tests/plugin/ProcessorFixture.h"
#include "tests/support/ZqxWriter.h"

// Answers the editor's menus and choosers from queues and records what it showed or opened.
class ScriptedDialogs : public EditorDialogs
{
public:
    struct Log
    {
        juce::Array<int> menuSizes;              // the number of top-level items of each menu shown
        juce::StringArray chooserTitles, chooserStarts, messages, messageTexts, links;
        juce::Array<int> closedMessages;  // by the number showMessage gave: the position in messages, from 1
        std::deque<int> menuAnswers;
        std::deque<juce::File> fileAnswers;
        bool onScreen = true;                    // whether the editor counts as shown on the screen
    };

    explicit ScriptedDialogs (std::shared_ptr<Log> l) : log (std::move (l)) {}

    int showMenu (const juce::PopupMenu& menu) override
    {
        log->menuSizes.add (menu.getNumItems());
        return next (log->menuAnswers, 0);
    }

    juce::File chooseFile (const juce::String& title, const juce::File& start, const juce::String&, bool) override
    {
        log->chooserTitles.add (title);
        log->chooserStarts.add (start.getFullPathName());
        return next (log->fileAnswers, juce::File());
    }

    int showMessage (const juce::String& title, const juce::String& text) override
    {
        log->messages.add (title);
        log->messageTexts.add (text);
        return log->messages.size();
    }
    void closeMessage (int id) override { log->closedMessages.add (id); }
    void openLink (const juce::URL& url) override { log->links.add (url.toString (true)); }
    bool isOnScreen (const juce::Component&) override { return log->onScreen; }

private:
    template <typename T>
    static T next (std::deque<T>& queue, T none)
    {
        if (queue.empty())
            return none;
        auto value = queue.front();
        queue.pop_front();
        return value;
    }

    std::shared_ptr<Log> log;
};

// Holds the engine as a load does; a load requested meanwhile stays running until the hold ends.
struct EngineHold
{
    explicit EngineHold (CKVT& p) : lock (std::make_unique<CKVT::ModelAccess> (p)) {}
    void release() { lock.reset(); }
    std::unique_ptr<CKVT::ModelAccess> lock;
};

// The processor fixture's configuration folder and library, with instruments that carry their own layouts.
class EditorFixture : public ProcessorFixture
{
protected:
    // A surface of the given size with the instrument label, the group labels, a knob for the gain, a note button
    // and meters with ids 1, 0 and "7a".
    static std::string layoutOfSize (int width, int height, const std::string& extra = {})
    {
        return "<player width=\"" + std::to_string (width) + "\" height=\"" + std::to_string (height)
             + "\" website=\"https://example.com/x\">"
               "<label x=\"10\" y=\"10\" width=\"200\" height=\"20\" 2=\"1\"/>"
               "<label x=\"10\" y=\"40\" width=\"200\" height=\"20\" 2=\"2\"/>"
               "<label x=\"10\" y=\"70\" width=\"200\" height=\"20\" 2=\"3\"/>"
               "<knob x=\"10\" y=\"100\" width=\"40\" height=\"40\" 2=\"2\"/>"
               "<meter x=\"300\" y=\"10\" width=\"4\" height=\"40\" 2=\"1\"/>"
               "<meter x=\"310\" y=\"10\" width=\"4\" height=\"40\" 2=\"0\"/>"
               "<meter x=\"320\" y=\"10\" width=\"4\" height=\"40\" 2=\"7a\"/>"
             + extra + "</player>";
    }

    juce::String addInstrument (const juce::String& fileName, const std::string& name, const std::string& layout,
                                const std::vector<std::string>& groups = { "A", "B", "C" },
                                std::uint32_t accentColour = 0) const
    {
        const auto file = library.getChildFile (fileName);
        file.getParentDirectory().createDirectory();

        std::vector<std::int16_t> tone (4410);
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = static_cast<std::int16_t> ((i % 100) * 200 - 10000);

        ZqxWriter writer;
        writer.name (name).vendor ("Tansysoft").embedded (true).layoutXml (layout);
        writer.instrumentSettings ([accentColour] (ZInstrumentSettings& s) { s.accentColour = accentColour; });
        for (std::size_t g = 0; g < groups.size(); ++g)
            writer.group (groups[g])
                .groupSettings ([] (ZGroupSettings& s) { s.active = 1; })
                .zone ("tone" + std::to_string (g) + ".wav", wholeSample (tone.size()))
                .embeddedSample (EmbeddedRecord::int16 (1, tone));
        writer.write (file.getFullPathName().toStdString());
        return file.getFullPathName();
    }

    // An editor with scripted dialogs.
    std::unique_ptr<CKVTGUI> openEditor (CKVT& processor)
    {
        return std::make_unique<CKVTGUI> (processor, std::make_unique<ScriptedDialogs> (dialogLog));
    }

    static juce::Component* controlWithId (const juce::OwnedArray<juce::Label>& labels, int id)
    {
        for (auto* label : labels)
            if (label->getProperties()["2"] == juce::var (id))
                return label;
        return nullptr;
    }

    static juce::MouseEvent clickOn (juce::Component& c, int clicks = 1)
    {
        return { juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                 juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), clicks, false };
    }

    std::shared_ptr<ScriptedDialogs::Log> dialogLog = std::make_shared<ScriptedDialogs::Log>();
};
