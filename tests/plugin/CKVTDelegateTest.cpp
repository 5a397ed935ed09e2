#include "tests/plugin/ProcessorFixture.h"

#include "engine/ZGroup.h"
#include "plugin/PluginStateBlock.h"
#include "tests/support/WavWriter.h"
#include "tests/support/ZqxWriter.h"

namespace
{
    // An instrument of one group whose zones name WAV files "smp/<name>" next to it.
    juce::String writeExternalInstrument (const juce::File& folder, const std::vector<std::string>& samples)
    {
        ZqxWriter writer;
        writer.name ("External").group ("G").groupSettings ([] (ZGroupSettings& g) { g.active = 1; });
        for (const auto& sample : samples)
            writer.zone ("smp/" + sample, wholeSample (100));
        const auto path = folder.getChildFile ("External.zqx");
        writer.write (path.getFullPathName().toStdString());
        return path.getFullPathName();
    }

    void writeWave (const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        WavWriter().samples (constantSamples (100, 1, 8192)).write (file.getFullPathName().toStdString());
    }
}

class CKVTDelegate : public ProcessorFixture
{
protected:
    // A processor whose first load is the external instrument, with a scripted chooser.
    std::unique_ptr<CKVT> makeWithChooser (const juce::File& answer)
    {
        auto processor = std::make_unique<CKVT>();
        processor->setSampleFolderChooser ([this, answer] (const juce::String& title, const juce::File&) {
            chooserTitles.add (title);
            return answer;
        });
        return processor;
    }

    juce::StringArray chooserTitles;
};

TEST_F (CKVTDelegate, MissingSamplesFoundInARememberedFolderPlay)
{
    const auto remembered = root.getChildFile ("Moved");
    writeWave (remembered.getChildFile ("a.wav"));
    writeWave (remembered.getChildFile ("deep/b.wav"));
    writeExternalInstrument (library, { "a.wav", "b.wav" });
    {
        juce::PropertiesFile settings (settingsFile(), PluginSettings::makeOptions());
        settings.setValue ("missing folder", remembered.getFullPathName());
        ASSERT_TRUE (settings.save());
    }

    // The scan's load starts inside the constructor, before a chooser could be set: none may be needed.
    auto processor = std::make_unique<CKVT>();
    ASSERT_TRUE (waitUntilIdle (*processor));
    ASSERT_TRUE (processor->didLastLoadSucceed());
    EXPECT_EQ (processor->getEngine().getGroup (0)->getNumZones(), 2);
}

TEST_F (CKVTDelegate, NothingFoundLeavesZonesOutAndStopsAskingAfterThreeFailures)
{
    const auto instrument = writeExternalInstrument (root, { "a.wav", "b.wav", "c.wav", "d.wav", "e.wav" });
    writeWave (root.getChildFile ("smp/e.wav"));

    auto processor = makeWithChooser ({});
    processor->loadInstrument (-1, instrument, {}, false);
    ASSERT_TRUE (waitUntilIdle (*processor));

    ASSERT_TRUE (processor->didLastLoadSucceed());
    EXPECT_EQ (processor->getEngine().getGroup (0)->getNumZones(), 1);
    EXPECT_EQ (chooserTitles, juce::StringArray ({ "Locate Sample Folder for a.wav", "Locate Sample Folder for b.wav",
                                                   "Locate Sample Folder for c.wav" }));
}

TEST_F (CKVTDelegate, APickedFolderIsRememberedForTheNextSample)
{
    const auto picked = root.getChildFile ("Picked");
    writeWave (picked.getChildFile ("a.wav"));
    writeWave (picked.getChildFile ("b.wav"));
    const auto instrument = writeExternalInstrument (root, { "a.wav", "b.wav" });

    auto processor = makeWithChooser (picked);
    processor->loadInstrument (-1, instrument, {}, false);
    ASSERT_TRUE (waitUntilIdle (*processor));

    EXPECT_EQ (processor->getEngine().getGroup (0)->getNumZones(), 2);
    EXPECT_EQ (chooserTitles.size(), 1);  // b.wav was then found in the remembered folder
    processor.reset();
    juce::PropertiesFile settings (settingsFile(), PluginSettings::makeOptions());
    EXPECT_EQ (settings.getValue ("missing folder"), picked.getFullPathName());
}

// Offline, a restore returns with its instrument loaded. The sample search its load needs runs on the message
// thread that waits for it, since the message loop cannot run meanwhile; that thread is inside the host's call, so
// the search looks in the remembered folders but opens no chooser.
TEST_F (CKVTDelegate, AnOfflineRestoreRunsTheSampleSearchItWaitsForWithoutAChooser)
{
    const auto remembered = root.getChildFile ("Remembered");
    writeWave (remembered.getChildFile ("a.wav"));
    writeWave (root.getChildFile ("Picked/b.wav"));
    const auto instrument = writeExternalInstrument (root, { "a.wav", "b.wav" });
    {
        juce::PropertiesFile settings (settingsFile(), PluginSettings::makeOptions());
        settings.setValue ("missing folder", remembered.getFullPathName());
        ASSERT_TRUE (settings.save());
    }

    auto processor = makeWithChooser (root.getChildFile ("Picked"));
    ASSERT_TRUE (waitUntilIdle (*processor));
    processor->setNonRealtime (true);
    juce::MemoryBlock state;
    PluginStateBlock::appendPath (state, instrument);
    processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    EXPECT_FALSE (processor->hasPendingJobs());
    EXPECT_EQ (processor->getCurrentInstrumentPath(), instrument);
    EXPECT_EQ (processor->getEngine().getGroup (0)->getNumZones(), 1);
    EXPECT_TRUE (chooserTitles.isEmpty());
}

TEST_F (CKVTDelegate, DestroyingTheProcessorWhileASampleRequestWaitsIsSafe)
{
    const auto instrument = writeExternalInstrument (root, { "a.wav", "b.wav" });

    for (const int delayMs : { 0, 20, 100 })
    {
        chooserTitles.clear();
        auto processor = makeWithChooser ({});
        processor->loadInstrument (-1, instrument, {}, false);

        // The message loop does not run: the request waits for it until the processor goes.
        juce::Thread::sleep (delayMs);
        processor.reset();

        // Requests posted before the processor went find it gone and do nothing.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_TRUE (chooserTitles.isEmpty()) << delayMs;
    }
}
