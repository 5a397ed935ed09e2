// Writes the seed corpus of every fuzz target from the test fixture writers: seed_corpus <folder> creates
// <folder>/fuzz_<target>/seed-<n> files.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <juce_core/juce_core.h>

#include "engine/DefaultLayout.h"
#include "tests/support/EmbeddedRecord.h"
#include "tests/support/HostileSettings.h"
#include "tests/support/WavWriter.h"
#include "tests/support/ZqxWriter.h"

// PNG images linked into the program as byte arrays with their sizes; layoutSeeds embeds them both
// as base64 text and as raw bytes.
extern const unsigned char tansySkinButtonPng[];
extern const std::size_t tansySkinButtonPngSize;
extern const unsigned char tansySkinLevelMeterPng[];
extern const std::size_t tansySkinLevelMeterPngSize;

namespace
{
// Creates the folder if needed and writes seed-0, seed-1 and so on, one per entry, replacing any
// files with the same names.
void writeSeeds (const std::filesystem::path& folder, const std::vector<std::vector<std::uint8_t>>& seeds)
{
    std::filesystem::create_directories (folder);
    for (std::size_t i = 0; i < seeds.size(); ++i)
    {
        std::ofstream out (folder / ("seed-" + std::to_string (i)), std::ios::binary);
        out.write (reinterpret_cast<const char*> (seeds[i].data()), static_cast<std::streamsize> (seeds[i].size()));
    }
}

// 21 WAV seeds: a plain and a looped file for each of four sample widths and two channel counts,
// then five damaged files.
std::vector<std::vector<std::uint8_t>> waveSeeds()
{
    std::vector<std::vector<std::uint8_t>> seeds;
    for (int bits : { 8, 16, 24, 32 })
        for (int channels : { 1, 2 })
        {
            // 8-bit files get constant samples instead of a ramp.
            const auto samples = bits == 8 ? constantSamples (40, channels, 160) : rampSamples (40, channels);
            seeds.push_back (WavWriter().format (channels, bits).samples (samples).bytes());
            // The looped variant also puts a LIST chunk before the data chunk, so the reader has
            // to step past a chunk it does not use.
            seeds.push_back (WavWriter().format (channels, bits).samples (samples).loop (4, 30).rootKey (64)
                                 .chunk ("LIST", { 1, 2, 3 }, WavWriter::Place::beforeData).bytes());
        }

    // Readable damage: data cut short, loops that cannot be used.
    const auto base = [] { return WavWriter().format (2, 16).samples (rampSamples (40, 2)); };
    // The data size claims far more bytes than the file holds.
    seeds.push_back (base().dataSize (0xffffffffu).bytes());
    // An oversized RIFF size, with the file cut to 90 bytes.
    seeds.push_back (base().riffSize (0xffffffffu).truncateTo (90).bytes());
    // A loop whose start equals its end.
    seeds.push_back (base().loop (10, 10).bytes());
    // A loop that ends well past the 40 frames.
    seeds.push_back (base().loop (20, 400).bytes());
    // A negative loop count next to a root key.
    seeds.push_back (base().rootKey (60).loopCount (-1).bytes());
    return seeds;
}

// Embedded-record seeds: mono and stereo 16-bit, and stereo float.
std::vector<std::vector<std::uint8_t>> recordSeeds()
{
    return { EmbeddedRecord::int16 (1, { 1, -2, 3, -4, 5 }).bytes(),
             EmbeddedRecord::int16 (2, { 100, -100, 200, -200 }).bytes(),
             EmbeddedRecord::float32 (2, { 0.5f, -0.5f, 0.25f, -0.25f }).bytes() };
}

// Two ordinary instruments, then one small streaming instrument for each hostile setting.
std::vector<std::vector<std::uint8_t>> instrumentSeeds()
{
    // Every group in these seeds is made active.
    const auto activeGroup = [] (ZGroupSettings& g) { g.active = 1; };
    // The first seed embeds both samples: a 6-frame mono int16 zone, and a looped zone whose 8
    // floats make 4 stereo frames. The second embeds nothing, turns streaming off, adds a layout,
    // and names an external sample by a relative backslash path.
    std::vector<std::vector<std::uint8_t>> seeds {
        ZqxWriter().embedded (true)
            .group ("Layer").groupSettings (activeGroup)
            .zone ("a.wav", wholeSample (6)).embeddedSample (EmbeddedRecord::int16 (1, { 1, 2, 3, 4, 5, 6 }))
            .zone ("b.wav", [] (ZZoneSettings& z) {
                wholeSample (4) (z);
                z.playMode = 2;
                z.loopStart = 1;
                z.loopEnd = 3;
            })
            .embeddedSample (EmbeddedRecord::float32 (2, { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f }))
            .bytes(),
        ZqxWriter().instrumentSettings ([] (ZInstrumentSettings& s) { s.savedDiskStreaming = 0; })
            .layoutXml ("<Player/>").group ("External").groupSettings (activeGroup)
            .zone ("..\\samples\\missing.wav", wholeSample (10)).bytes(),
    };

    // One small streaming instrument per hostile setting.
    for (const auto& hostile : hostileSettings())
        seeds.push_back (ZqxWriter().embedded (true)
                             .instrumentSettings ([&] (ZInstrumentSettings& s) {
                                 // A small polyphony and 16-frame stream buffer keep the runs
                                 // small; each hostile callback runs after these defaults, so it
                                 // can override them.
                                 s.savedPolyphony = 4;
                                 s.savedStreamBufferFrames = 16;
                                 if (hostile.instrument)
                                     hostile.instrument (s);
                             })
                             .group ("G").groupSettings ([&] (ZGroupSettings& g) {
                                 g.active = 1;
                                 if (hostile.group)
                                     hostile.group (g);
                             })
                             .zone ("a.wav", [&] (ZZoneSettings& z) {
                                 // 40 frames with a loop from 10 to 30, matching the 40-sample
                                 // record below.
                                 wholeSample (40) (z);
                                 z.playMode = 2;
                                 z.loopStart = std::uint64_t { 10 };
                                 z.loopEnd = std::uint64_t { 30 };
                                 if (hostile.zone)
                                     hostile.zone (z);
                             })
                             .embeddedSample (EmbeddedRecord::int16 (1, std::vector<std::int16_t> (40, 20000)))
                             .bytes());
    return seeds;
}
// Copies the characters of a string as raw bytes.
std::vector<std::uint8_t> bytesOf (const std::string& text) { return { text.begin(), text.end() }; }

// A 3 x 2 JPEG, so the fuzzer starts from a frame header and Huffman tables.
std::vector<std::uint8_t> smallJpeg()
{
    // jpeg_std_error fills in libjpeg's default error handler.
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error (&errors);
    jpeg_create_compress (&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output buffer and sets size; the buffer is copied and then freed with
    // std::free after compression.
    jpeg_mem_dest (&info, &buffer, &size);
    info.image_width = 3;
    info.image_height = 2;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults (&info);
    jpeg_start_compress (&info, TRUE);
    // Three RGB pixels; the same row is written for both lines of the image.
    unsigned char row[9] = { 200, 50, 20, 10, 200, 90, 30, 30, 220 };
    for (int y = 0; y < 2; ++y)
    {
        JSAMPROW rows[] = { row };
        jpeg_write_scanlines (&info, rows, 1);
    }
    jpeg_finish_compress (&info);
    jpeg_destroy_compress (&info);
    std::vector<std::uint8_t> bytes (buffer, buffer + size);
    std::free (buffer);
    return bytes;
}

// A 3 x 2 GIF with a four-colour palette.
const std::vector<std::uint8_t> smallGif {
    0x47, 0x49, 0x46, 0x38, 0x37, 0x61, 0x03, 0x00, 0x02, 0x00, 0x81, 0x00, 0x00, 0xcc, 0x33, 0x00,
    0xcc, 0x33, 0x33, 0x00, 0xcc, 0x66, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00,
    0x02, 0x00, 0x00, 0x08, 0x09, 0x00, 0x01, 0x04, 0x00, 0x00, 0x40, 0x00, 0x80, 0x80, 0x00, 0x3b
};

// Layout text, then optionally a zero byte and the background image.
std::vector<std::vector<std::uint8_t>> layoutSeeds()
{
    // The built-in default layout, taken from DefaultLayout.h as text.
    const std::string defaultLayout (reinterpret_cast<const char*> (tansyDefaultLayoutXml), tansyDefaultLayoutXmlSize);
    // Base64 text made with juce::MemoryBlock, in the form the layouts use for images.
    const auto base64 = [] (const unsigned char* data, std::size_t size) {
        return juce::MemoryBlock (data, size).toBase64Encoding().toStdString();
    };
    const auto button = base64 (tansySkinButtonPng, tansySkinButtonPngSize);
    const auto meter = base64 (tansySkinLevelMeterPng, tansySkinLevelMeterPngSize);
    // Embeds both PNGs as images 1 and 2 and then uses every control element with numeric
    // attribute names, some of which refer to those images.
    const std::string withImages =
        "<player width=\"120\" height=\"90\" website=\"https://example.com\"><images><1 2x=\"1\">" + button
        + "</1><2>" + meter + "</2></images><button 1=\"1\" 2=\"9\" 3=\"1\" 10=\"61\"/><meter 1=\"2\" 4=\"-40,0\" 3=\"1\"/>"
          "<knob 1=\"1\" 11=\"2\" 2=\"101\" 9=\"3\"/><fader 1=\"2\" 3=\"1\"/><vu 1=\"1\" 11=\"3\"/><combo 2=\"7\"/>"
          "<keyboard x=\"0\" y=\"60\" width=\"120\" height=\"30\" 4=\"36,60\" 2=\"3\" 3=\"1\"/>"
          "<label 8=\"name\" 5=\"36\" 6=\"Serif\" 7=\"14\" 16777957=\"ff00ff00\"/><knob 16782198=\"66dfc4c4\"/></player>";

    // The layout text, a zero byte, and then the raw button PNG as the background.
    auto withBackground = bytesOf (defaultLayout);
    withBackground.push_back (0);
    withBackground.insert (withBackground.end(), tansySkinButtonPng, tansySkinButtonPng + tansySkinButtonPngSize);

    const auto jpeg = smallJpeg();
    // JPEG and GIF data as base64 images, so the image decoders are fuzzed as well.
    const auto withJpegAndGif = "<player width=\"40\" height=\"30\"><images><1>"
        + base64 (jpeg.data(), jpeg.size()) + "</1><2>" + base64 (smallGif.data(), smallGif.size())
        + "</2></images><fader 1=\"1\"/><vu 1=\"2\"/></player>";
    // A minimal layout followed by a raw GIF background.
    auto withGifBackground = bytesOf ("<player/>");
    withGifBackground.push_back (0);
    withGifBackground.insert (withGifBackground.end(), smallGif.begin(), smallGif.end());

    // Seven seeds; the last two use mixed-case tags, a negative width, and a root element other
    // than player.
    return { bytesOf (defaultLayout), withBackground, bytesOf (withImages), bytesOf (withJpegAndGif), withGifBackground,
             bytesOf ("<PLAYER width=\"-5\"><Images><05>3.AAAA</05></Images><vu/><fader height=\"20\"/></PLAYER>"),
             bytesOf ("<surface/>") };
}
} // namespace

int main (int argc, char** argv)
{
    // Exactly one argument, the output folder, is required; anything else prints usage and exits
    // with 2.
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: seed_corpus <folder>\n");
        return 2;
    }
    const std::filesystem::path root (argv[1]);
    // Each fuzz target gets its own folder under the root.
    writeSeeds (root / "fuzz_wave_file", waveSeeds());
    writeSeeds (root / "fuzz_embedded_record", recordSeeds());
    writeSeeds (root / "fuzz_instrument_file", instrumentSeeds());
    // Both layout targets start from the same layout seeds.
    writeSeeds (root / "fuzz_player_layout", layoutSeeds());
    writeSeeds (root / "fuzz_layout_scan", layoutSeeds());
    return 0;
}
