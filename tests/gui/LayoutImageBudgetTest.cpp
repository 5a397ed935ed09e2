#include <gtest/gtest.h>

#include "gui/PlayerLayoutInput.h"
#include "tests/gui/PlayerLayoutFixture.h"

// Each layout image counts against the build's pixel budget by the size its header declares, before it is decoded:
// an image that then fails to decode has used its share, so no layout makes the build decode more than the budget.
TEST (LayoutImageBudget, ImagesCountByTheirHeadersBeforeDecodingAndThoseBeyondAreSkipped)
{
    const auto side = 4096;
    const auto large = pngBytes (solidImage (side, side, juce::Colours::red));
    const auto perImage = (std::int64_t) side * side;
    const auto fitting = (int) (CPlayerGUI::maximumLayoutImagePixels / perImage);
    ASSERT_GE (fitting, 1);

    // Cut short after its header: the size reads, the pixels do not decode.
    juce::MemoryBlock damaged (large.getData(), large.getSize() / 2);
    int w = 0, h = 0;
    ASSERT_TRUE (PlayerLayoutInput::readImageSize (damaged.getData(), damaged.getSize(), w, h));
    ASSERT_FALSE (PlayerLayoutInput::loadImage (damaged.getData(), damaged.getSize()).isValid());

    struct Case { const char* name; bool damagedFirst; int expectedImages; };
    for (const auto& c : { Case { "valid images only", false, fitting }, Case { "a damaged one first", true, fitting - 1 } })
    {
        SCOPED_TRACE (c.name);
        std::string layout = "<player><images>";
        int key = 1;
        if (c.damagedFirst)
            layout += imageElement (std::to_string (key++), damaged);
        for (int i = 0; i <= fitting; ++i)
            layout += imageElement (std::to_string (key++), large);
        layout += "</images>";
        for (int k = 1; k < key; ++k)
            layout += "<knob 1=\"" + std::to_string (k) + "\"/>";

        BuiltSurface s (layout + "</player>");
        EXPECT_TRUE (s.errorTitles.isEmpty());
        EXPECT_EQ (s.gui.getImages().size(), c.expectedImages);
    }
}
