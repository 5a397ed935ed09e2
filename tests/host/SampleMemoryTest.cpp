#include <cmath>

#include "tests/host/PluginHostFixture.h"
#include "tests/support/Environment.h"
#include "tests/support/SoundingInstrument.h"
#include "tests/support/ZqxWriter.h"

// What an instrument's samples cost in the built module, with the sample memory of the module capped at 4 MB by the
// environment variable: zones that name one record share it, a load that needs more fails cleanly, and instances
// that load at the same moment share the memory.
namespace
{
class SampleMemoryTest : public PluginHostFixture
{
protected:
    void SetUp() override
    {
        PluginHostFixture::SetUp();
        writeSoundingInstrument (library.getChildFile ("Alpha.zqx").getFullPathName().toStdString(), "Alpha", { 0 });
        // 500 zones, all naming one record of 262,144 frames (at most 1 MB in memory; 500 copies would need 500).
        writeInstrument ("Shared", 1, 500, 1, 262144);
        // Three records of 1,048,576 frames, named by two zones each: at least 6 MB.
        writeInstrument ("Big", 2, 6, 3, 1048576);
        // One record of 3 MB: two fit in 6 MB, not in 4.
        writeInstrument ("Three", 1, 1, 1, 1572864);
        setEnvironmentVariable ("TANSY_SAMPLE_MEMORY_LIMIT_MB", "4");
    }

    void TearDown() override
    {
        unsetEnvironmentVariable ("TANSY_SAMPLE_MEMORY_LIMIT_MB");
    }

    void writeInstrument (const std::string& name, std::int32_t output, int zones, int records, std::size_t frames)
    {
        ZqxWriter writer;
        writer.name (name).vendor ("Tansysoft").embedded (true).instrumentSettings ([] (ZInstrumentSettings& s) {
            s.savedDiskStreaming = 0;
        });
        writer.group ("G").groupSettings ([output] (ZGroupSettings& g) {
            g.active = 1;
            g.outputBus = output;
        });
        for (int zone = 0; zone < zones; ++zone)
        {
            std::vector<std::int16_t> tone (frames);
            for (std::size_t i = 0; i < tone.size(); ++i)
                tone[i] = static_cast<std::int16_t> (std::lround (8000.0 * std::sin (0.0373 * static_cast<double> (i) * (1 + zone % records))));
            writer.zone ("tone" + std::to_string (zone % records) + ".wav", [zone, frames] (ZZoneSettings& z) {
                wholeSample (frames) (z);
                z.keyLow = z.keyHigh = static_cast<std::int8_t> ((60 + zone) % 128);
            });
            writer.embeddedSample (EmbeddedRecord::int16 (1, tone));
        }
        writer.write (library.getChildFile (name + ".zqx").getFullPathName().toStdString());
    }

    juce::MemoryBlock save() const
    {
        juce::MemoryBlock state;
        instance->getStateInformation (state);
        return state;
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
};
} // namespace

TEST_F (SampleMemoryTest, ZonesShareTheirRecordAndALoadOverTheLimitFailsUntilTheLimitIsLifted)
{
    instance = makeInstance();
    ASSERT_NE (instance, nullptr) << host.getError();
    ASSERT_TRUE (waitForSoundOn (*instance, 0));

    // Within 4 MB only with one copy of the record.
    instance->setCurrentProgram (program (*instance, "Shared"));
    ASSERT_TRUE (waitForSoundOn (*instance, 2));

    // Big fails: the save goes back to naming what loaded last, which a new instance plays.
    instance->setCurrentProgram (program (*instance, "Big"));
    ASSERT_TRUE (VST3TestHost::runUntil ([this] { return ! savedPath (save()).endsWith ("Big.zqx"); }));
    const auto afterFailure = save();
    EXPECT_TRUE (savedPath (afterFailure).endsWith ("Shared.zqx")) << savedPath (afterFailure);
    const auto silent = playNote (*instance);
    for (int channel = 0; channel < 6; ++channel)
        EXPECT_EQ (silent.getMagnitude (channel, 0, silent.getNumSamples()), 0.0f) << channel;

    auto reopened = makeInstance();
    ASSERT_NE (reopened, nullptr);
    reopened->setStateInformation (afterFailure.getData(), static_cast<int> (afterFailure.getSize()));
    EXPECT_TRUE (waitForSoundOn (*reopened, 2));

    // Without the limit the next request loads it.
    unsetEnvironmentVariable ("TANSY_SAMPLE_MEMORY_LIMIT_MB");
    instance->setCurrentProgram (program (*instance, "Big"));
    EXPECT_TRUE (waitForSoundOn (*instance, 4));
}

// A host restoring a project loads every instance at once: two instances asked for a 3 MB instrument together, with
// 4 MB for the module's samples, load it once, whatever the timing; the other fails cleanly and keeps what it had.
TEST_F (SampleMemoryTest, InstancesThatLoadTogetherShareTheMemory)
{
    std::unique_ptr<juce::AudioPluginInstance> instances[] = { makeInstance(), makeInstance() };
    for (auto& each : instances)
    {
        ASSERT_NE (each, nullptr) << host.getError();
        ASSERT_TRUE (waitForSoundOn (*each, 0));
    }

    for (auto& each : instances)
        each->setCurrentProgram (program (*each, "Three"));
    const auto loaded = [] (juce::AudioPluginInstance& each) { return rms (playNote (each), 2) > 0.01f; };
    const auto failed = [] (juce::AudioPluginInstance& each) {
        juce::MemoryBlock state;
        each.getStateInformation (state);
        return ! savedPath (state).endsWith ("Three.zqx");
    };
    ASSERT_TRUE (VST3TestHost::runUntil ([&] {
        for (auto& each : instances)
            if (! loaded (*each) && ! failed (*each))
                return false;
        return true;
    }));

    const int loads = (loaded (*instances[0]) ? 1 : 0) + (loaded (*instances[1]) ? 1 : 0);
    EXPECT_EQ (loads, 1);
}
