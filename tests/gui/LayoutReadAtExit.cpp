// Exits the process while a layout read runs, as a host that quits with the editor open on a slow layout does. The
// read parses a layout whose every attribute name goes through JUCE's string pool, one of the static objects that go
// at exit, and keeps taking names from the pool until it is told to stop, so that it uses the pool whenever the exit
// comes. The process must end cleanly, the read stopped and waited for before those objects go: under
// AddressSanitizer a use after they are freed is reported (ctest fails the run on the report).
#include <cstdlib>

#include <juce_events/juce_events.h>

#include "gui/LayoutReads.h"

int main()
{
    std::string layout = "<player>";
    for (int i = 0; i < 4000; ++i)
    {
        layout += "<label";
        for (int a = 0; a < 16; ++a)
            layout += " a" + std::to_string (a) + "=\"1\"";
        layout += "/>";
    }
    layout += "</player>";

    auto started = std::make_shared<juce::WaitableEvent>();
    auto reads = std::make_shared<LayoutReads> ([started] (const PlayerLayoutSource& source, const LayoutReader::StopQuery& shouldStop) {
        while (! shouldStop())
        {
            LayoutReader::read (source, shouldStop);
            // The exit may come once a whole read has run; meanwhile the read goes on taking names from the pool.
            started->signal();
            for (int i = 0; i < 100000 && ! shouldStop(); ++i)
                juce::Identifier ("a" + juce::String (i % 64));
        }
        return LayoutReader::stoppedRead();
    });
    auto claim = reads->claim (PlayerLayoutSource { layout, {}, 0 });
    if (! started->wait (10000))
        return 2;
    std::exit (0);
}
