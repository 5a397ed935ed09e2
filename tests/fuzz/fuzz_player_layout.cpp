// Builds a player surface from arbitrary bytes and paints it: the bytes up to the first zero byte are the layout
// text (which may carry base64 layout images), the rest is the background image.
#include <cstring>

#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/CPlayerGUI.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Never destroyed: JUCE's own statics may go first at exit.
    static auto* initialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (initialiser);

    const auto* zero = static_cast<const std::uint8_t*> (std::memchr (data, 0, size));
    const auto layoutSize = zero != nullptr ? (std::size_t) (zero - data) : size;

    PlayerLayoutSource source;
    source.layoutXml.assign (reinterpret_cast<const char*> (data), layoutSize);
    if (zero != nullptr)
        source.imageData.append (zero + 1, size - layoutSize - 1);
    source.accentColour = 0x80406080;

    CPlayerGUI gui (std::move (source));
    gui.setErrorReporter ([] (const juce::String&, const juce::String&) {});
    gui.buildLayout();
    gui.finishBuild();

    // Paints the top-left corner only: surfaces may be up to 8192 pixels a side.
    juce::Image canvas (juce::Image::ARGB, juce::jlimit (1, 256, gui.getWidth()), juce::jlimit (1, 256, gui.getHeight()),
                        true);
    juce::Graphics g (canvas);
    gui.paintEntireComponent (g, false);
    return 0;
}
