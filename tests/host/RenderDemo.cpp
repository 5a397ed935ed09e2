// Puts the demo instrument into a library folder, hosts a VST3 bundle headless and renders a short phrase to a
// WAV file. The render is the same for every user: the plug-in runs with a private settings folder whose library
// holds the demo instrument alone, offline, so the user's settings are neither read nor written.
//
//     tansy_render_demo <bundle.vst3> <library folder> <output.wav>

#include <iostream>

#include <juce_audio_formats/juce_audio_formats.h>

#include "tests/host/HostTestFolder.h"
#include "tests/support/SoundingInstrument.h"
#include "tests/support/VST3TestHost.h"

namespace
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 512;

    juce::MidiBuffer phrase()
    {
        // C, E, G, C an octave up, then the chord.
        juce::MidiBuffer midi;
        const int notes[] { 60, 64, 67, 72 };
        int position = 0;
        for (const int note : notes)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), position);
            midi.addEvent (juce::MidiMessage::noteOff (1, note), position + 9000);
            position += 11025;
        }
        for (const int note : notes)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 90), position);
            midi.addEvent (juce::MidiMessage::noteOff (1, note), position + 33075);
        }
        return midi;
    }

    int fail (const juce::String& message)
    {
        std::cerr << message << std::endl;
        return 1;
    }
}

int main (int argc, char** argv)
{
    if (argc != 4)
        return fail ("usage: tansy_render_demo <bundle.vst3> <library folder> <output.wav>");

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
    const juce::File library (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[2])));
    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[3])));

    if (! library.createDirectory())
        return fail ("cannot create " + library.getFullPathName());
    const auto instrument = library.getChildFile ("Demo Tone.zqx");
    writeSoundingInstrument (instrument.getFullPathName().toStdString(), "Demo Tone", { 0 }, 44100);

    // Lives longer than the plug-in, which writes its settings there when it goes.
    const HostTestFolder privateFolder ("tansy-demo-");
    if (! privateFolder.writeSettings() || ! instrument.copyFileTo (privateFolder.library.getChildFile (instrument.getFileName())))
        return fail ("cannot prepare a settings folder in " + privateFolder.root.getFullPathName());

    VST3TestHost host (bundle);
    if (! host.isValid())
        return fail (host.getError());

    auto plugin = host.createInstance (sampleRate, blockSize);
    if (plugin == nullptr)
        return fail ("cannot create the plug-in: " + host.getError());

    // Offline, the plug-in finishes loading its library's first instrument before it is prepared, and every
    // streamed block is read in time.
    plugin->setNonRealtime (true);
    VST3TestHost::prepare (*plugin, sampleRate, blockSize);

    juce::MidiBuffer probe;
    probe.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    const bool loaded = VST3TestHost::runUntil ([&] {
        return VST3TestHost::render (*plugin, probe, blockSize * 4, blockSize).getRMSLevel (0, 0, blockSize * 4) > 0.0f;
    });
    if (! loaded)
        return fail ("the plug-in did not play its instrument from " + privateFolder.library.getFullPathName());

    juce::MidiBuffer quiet;
    quiet.addEvent (juce::MidiMessage::allNotesOff (1), 0);
    VST3TestHost::render (*plugin, quiet, 44100, blockSize);

    const auto audio = VST3TestHost::render (*plugin, phrase(), 44100 * 3 + 22050, blockSize);

    output.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream (output.createOutputStream());
    if (stream == nullptr)
        return fail ("cannot write " + output.getFullPathName());
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, 16, {}, 0));
    if (writer == nullptr)
        return fail ("cannot write " + output.getFullPathName());
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    writer.reset();

    std::cout << output.getFullPathName() << std::endl;
    return 0;
}
