#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Builds a minimal SoundFont 2 bank (RIFF "sfbk": INFO, sdta with 16-bit samples, pdta) around one sound, for the
// benchmarks that play the same sample through another synthesizer. The bank has one preset (bank 0, program 0)
// with one instrument over the whole keyboard. A mono sound gives one zone; a stereo sound gives a linked left and
// right sample, each in a zone panned fully to its side. Every sample is followed by the 46 zero samples the format
// asks for.
//
//     SoundFontWriter().samples (interleaved, 2).rate (44100).rootKey (60).loop (0, 1000).write (path);
class SoundFontWriter
{
public:
    // Interleaved 16-bit samples of `channels` (1 or 2) channels.
    SoundFontWriter& samples (std::vector<std::int64_t> interleaved, int channels);
    SoundFontWriter& rate (int sampleRate);
    SoundFontWriter& rootKey (int note);
    // A continuous loop from frame start up to, not including, frame end.
    SoundFontWriter& loop (std::uint32_t start, std::uint32_t end);

    std::vector<std::uint8_t> bytes() const;
    void write (const std::string& path) const;

private:
    std::vector<std::int64_t> data;
    int channels = 1;
    int sampleRate = 44100;
    int root = 60;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> loopFrames;
};
