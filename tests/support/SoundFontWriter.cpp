/*
 * Assembles a SoundFont 2 bank in memory. samples, rate, rootKey and loop set the sound's fields,
 * bytes lays out the RIFF chunks, and write saves those bytes to a file. In sdta each channel is
 * its own run of 16-bit samples followed by zero padding. The sample headers in pdta point into
 * those runs by sample offset. Each pdta list ends with the terminal record the format requires:
 * EOP, EOI or EOS.
 */
#include "tests/support/SoundFontWriter.h"

#include <stdexcept>

#include "tests/support/ByteWriter.h"

namespace
{
constexpr std::uint32_t paddingSamples = 46;

// Generator numbers.
constexpr std::uint16_t genPan = 17;
constexpr std::uint16_t genInstrument = 41;
constexpr std::uint16_t genKeyRange = 43;
constexpr std::uint16_t genSampleId = 53;
constexpr std::uint16_t genSampleModes = 54;
constexpr std::uint16_t genRootKey = 58;

// Sample types.
constexpr std::uint16_t monoSample = 1, rightSample = 2, leftSample = 4;

ByteWriter& name20 (ByteWriter& w, const std::string& text)
{
    // Cut to 19 characters and padded with zeros to 20, so the name always ends in a zero; "Sample
    // L" becomes 8 characters and 12 zeros.
    std::string padded = text.substr (0, 19);
    padded.resize (20, '\0');
    return w.text (padded);
}

void chunk (ByteWriter& out, const std::string& id, const ByteWriter& body)
{
    out.text (id).u32 (static_cast<std::uint32_t> (body.size())).raw (body.bytes);
    // An odd-length body gets one zero byte of padding, which its size field does not count.
    if ((body.size() & 1) != 0)
        out.u8 (0);
}

void list (ByteWriter& out, const std::string& type, const ByteWriter& body)
{
    // A LIST's size counts its 4-byte type as well as its body.
    out.text ("LIST").u32 (static_cast<std::uint32_t> (body.size() + 4)).text (type).raw (body.bytes);
}
} // namespace

SoundFontWriter& SoundFontWriter::samples (std::vector<std::int64_t> interleaved, int channelCount)
{
    // Any other count throws, and the writer's data stays unchanged.
    if (channelCount != 1 && channelCount != 2)
        throw std::invalid_argument ("a SoundFont sound has one or two channels");
    data = std::move (interleaved);
    channels = channelCount;
    return *this;
}

SoundFontWriter& SoundFontWriter::rate (int r) { sampleRate = r; return *this; }
SoundFontWriter& SoundFontWriter::rootKey (int note) { root = note; return *this; }
SoundFontWriter& SoundFontWriter::loop (std::uint32_t start, std::uint32_t end) { loopFrames = std::make_pair (start, end); return *this; }

std::vector<std::uint8_t> SoundFontWriter::bytes() const
{
    // Samples left over at the end that do not fill a frame are dropped: 5 stereo samples give 2
    // frames.
    const auto frames = static_cast<std::uint32_t> (data.size() / static_cast<std::size_t> (channels));

    // sdta: each channel as its own sample, then the padding.
    ByteWriter samplesBody;
    for (int c = 0; c < channels; ++c)
    {
        for (std::uint32_t i = 0; i < frames; ++i)
            samplesBody.sample (data[static_cast<std::size_t> (i) * static_cast<std::size_t> (channels) + static_cast<std::size_t> (c)], 2);
        for (std::uint32_t i = 0; i < paddingSamples; ++i)
            samplesBody.u16 (0);
    }

    ByteWriter info, sdta, pdta;
    // ifil gives version 2.1. The isng and INAM strings include their terminating zero, which
    // keeps their lengths even.
    chunk (info, "ifil", ByteWriter().u16 (2).u16 (1));
    chunk (info, "isng", ByteWriter().text (std::string ("EMU8000\0", 8)));
    chunk (info, "INAM", ByteWriter().text (std::string ("Test bank\0", 10)));
    chunk (sdta, "smpl", samplesBody);

    ByteWriter phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
    // Preset name, preset 0, bank 0 and bag index 0, with library, genre and morphology all 0.
    // EOP's bag index of 1 closes the single preset bag.
    name20 (phdr, "Preset").u16 (0).u16 (0).u16 (0).u32 (0).u32 (0).u32 (0);
    name20 (phdr, "EOP").u16 (0).u16 (0).u16 (1).u32 (0).u32 (0).u32 (0);
    // Two bags as generator and modulator indices: (0, 0), then the terminal (1, 0), so the preset
    // has one generator.
    pbag.u16 (0).u16 (0).u16 (1).u16 (0);
    pmod.u16 (0).u16 (0).u16 (0).u16 (0).u16 (0);
    // The instrument generator, with amount 0, selects instrument 0; the zero record after it ends
    // the list.
    pgen.u16 (genInstrument).u16 (0).u16 (0).u16 (0);
    name20 (inst, "Instrument").u16 (0);

    const bool looped = loopFrames.has_value();
    std::uint16_t generators = 0;
    for (int c = 0; c < channels; ++c)
    {
        // One instrument bag per channel, holding the index where its generators start.
        ibag.u16 (generators).u16 (0);
        // The key range is written as a low byte and a high byte: 0 to 127.
        igen.u16 (genKeyRange).u8 (0).u8 (127);
        igen.u16 (genRootKey).u16 (static_cast<std::uint16_t> (root));
        // Sample mode 1 is a continuous loop and 0 is no loop.
        igen.u16 (genSampleModes).u16 (looped ? 1 : 0);
        generators += 3;
        if (channels == 2)
        {
            // Pan is in tenths of a percent: channel 0 gets -500, fully left, and channel 1 gets
            // 500, fully right. The cast keeps the two's-complement bits.
            igen.u16 (genPan).u16 (static_cast<std::uint16_t> (c == 0 ? -500 : 500));
            ++generators;
        }
        // The sample ID comes last in each zone, as the format expects, and it closes the zone.
        igen.u16 (genSampleId).u16 (static_cast<std::uint16_t> (c));
        ++generators;

        // Channel 1's run starts after channel 0's frames and padding: with 1000 frames it starts
        // at sample 1046.
        const std::uint32_t base = static_cast<std::uint32_t> (c) * (frames + paddingSamples);
        const auto loopStart = looped ? loopFrames->first : 0u;
        // Without a loop, the loop points span the whole sound, from 0 to frames.
        const auto loopEnd = looped ? loopFrames->second : frames;
        const auto type = channels == 1 ? monoSample : (c == 0 ? leftSample : rightSample);
        // Fields in order: start, end, loop start, loop end, rate, original pitch, a pitch
        // correction of 0, link and type. A stereo left sample links to sample 1 and the right one
        // to sample 0; a mono sample has link 0.
        name20 (shdr, c == 0 ? "Sample L" : "Sample R")
            .u32 (base).u32 (base + frames).u32 (base + loopStart).u32 (base + loopEnd)
            .u32 (static_cast<std::uint32_t> (sampleRate)).u8 (static_cast<std::uint8_t> (root)).u8 (0)
            .u16 (static_cast<std::uint16_t> (channels == 2 ? 1 - c : 0)).u16 (type);
    }
    // EOI's bag index equals the channel count, one past the last instrument bag.
    name20 (inst, "EOI").u16 (static_cast<std::uint16_t> (channels));
    // The terminal bag points just past the last generator written.
    ibag.u16 (generators).u16 (0);
    imod.u16 (0).u16 (0).u16 (0).u16 (0).u16 (0);
    igen.u16 (0).u16 (0);
    // EOS ends the sample headers with every field zero.
    name20 (shdr, "EOS").u32 (0).u32 (0).u32 (0).u32 (0).u32 (0).u8 (0).u8 (0).u16 (0).u16 (0);

    chunk (pdta, "phdr", phdr);
    chunk (pdta, "pbag", pbag);
    chunk (pdta, "pmod", pmod);
    chunk (pdta, "pgen", pgen);
    chunk (pdta, "inst", inst);
    chunk (pdta, "ibag", ibag);
    chunk (pdta, "imod", imod);
    chunk (pdta, "igen", igen);
    chunk (pdta, "shdr", shdr);

    ByteWriter body;
    body.text ("sfbk");
    list (body, "INFO", info);
    list (body, "sdta", sdta);
    list (body, "pdta", pdta);

    ByteWriter file;
    // The RIFF size counts "sfbk" and the three lists, but not the 8-byte RIFF header itself.
    file.text ("RIFF").u32 (static_cast<std::uint32_t> (body.size())).raw (body.bytes);
    return file.bytes;
}

void SoundFontWriter::write (const std::string& path) const
{
    writeFileBytes (path, bytes());
}
