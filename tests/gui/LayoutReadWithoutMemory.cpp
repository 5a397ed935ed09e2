// Reads layouts in a process whose address space is limited, as a host under a limit (or a system at its commit
// limit) is: memory that a read cannot have must never leave the reading thread as an exception or be written
// through as a null pixel buffer. A layout text whose parse cannot have its memory is a layout error that says so;
// an image whose pixels cannot be had is left out; the surface, the reading thread and the process live on.
// Exits 0 when every case holds, else with the number of the first that failed (and says why).
#include <cstdio>
#include <cstdlib>
#include <string>

#include <malloc.h>
#include <sys/resource.h>

#include "gui/LayoutReader.h"
#include "gui/LayoutReads.h"
#include "tests/gui/PlayerLayoutFixture.h"
#include "tests/support/HeavyLayouts.h"
#include "tests/support/ProcessStatus.h"

namespace
{
constexpr std::size_t megabyte = 1 << 20;
// The address space beyond what the process uses when the limit is set: room for the surfaces and small reads,
// not for a 4096 x 4096 image's pixels (64 MB) on top of another's, nor for the parse of a layout of 50 MB.
constexpr std::size_t margin = 80 * megabyte;

int failed (int number, const char* why)
{
    std::fprintf (stderr, "case %d: %s\n", number, why);
    return number;
}

// A GIF of that size with a transparent colour (so ARGB, as large as the others) whose image data ends at once:
// the decoder makes the whole image, clear.
juce::MemoryBlock blankGif (int side)
{
    const auto lo = (std::uint8_t) (side & 0xff), hi = (std::uint8_t) (side >> 8);
    const std::uint8_t bytes[] = { 'G', 'I', 'F', '8', '9', 'a', lo, hi, lo, hi, 0x80, 0, 0,
                                   0, 0, 0, 255, 255, 255,
                                   0x21, 0xf9, 4, 1, 0, 0, 0, 0,
                                   0x2c, 0, 0, 0, 0, lo, hi, lo, hi, 0,
                                   2, 1, 0x2c, 0, 0x3b };
    return { bytes, sizeof (bytes) };
}

} // namespace

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;
    CPlayerGUI::setBuildWait (600000);

    const auto large = solidImage (4096, 4096, juce::Colours::teal);
    const std::pair<const char*, std::string> imageLayouts[] = {
        { "PNG", twoImagesLayout (pngBytes (large)) },
        { "JPEG", twoImagesLayout (largeJpeg()) },
        { "GIF", twoImagesLayout (blankGif (4096)) },
    };
    // Made before the limit: only the read's own memory is to be refused.
    const PlayerLayoutSource costlySource { memoryHungryLayout (50 * megabyte), {}, 0 };
    auto costlyText = costlySource.layoutXml;

    // Without the limit the same layout reads (so what follows fails only for want of memory).
    if (LayoutReader::read (costlySource).root == nullptr)
        return failed (1, "the costly layout does not read even without a limit");

    // The heap's free memory goes back first, so that the margin is all there is.
    malloc_trim (0);
    const rlimit limit { ProcessStatus::addressSpaceBytes() + margin, RLIM_INFINITY };
    if (setrlimit (RLIMIT_AS, &limit) != 0)
        return failed (1, "the address-space limit could not be set");

    // The parse of the costly layout cannot have its memory: the read says so, on the calling thread.
    {
        const auto read = LayoutReader::read (costlySource);
        if (! read.outOfMemory || read.root != nullptr)
        {
            std::fprintf (stderr, "%s\n", read.parseError.toRawUTF8());
            return failed (2, "a parse without memory was not reported as such");
        }
    }

    // Built through a surface on the reading thread: the layout error box says that the layout needs more memory.
    {
        BuiltSurface surface (std::move (costlyText));
        if (surface.errorTexts != juce::StringArray ({ LayoutReader::outOfMemoryText() }))
            return failed (3, "the surface did not say that the layout needs more memory");
    }

    // Of two images whose pixels do not both fit, one at most decodes; the surface builds without an error.
    for (const auto& [format, layout] : imageLayouts)
    {
        BuiltSurface surface (layout);
        if (! surface.errorTitles.isEmpty() || surface.gui.getKnobs().size() != 2)
            return failed (4, format);
        if (surface.gui.getImages().size() > 1)
            return failed (5, format);
    }

    // The reading thread lives on: another surface reads its layout.
    BuiltSurface small ("<player width=\"100\" height=\"90\"><label/></player>");
    if (! small.errorTitles.isEmpty() || small.gui.getLabels().size() != 1)
        return failed (6, "the next surface did not build");
    return 0;
}
