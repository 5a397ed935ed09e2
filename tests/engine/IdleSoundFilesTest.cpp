#include <gtest/gtest.h>

#include <vector>

#include "engine/ZGroup.h"
#include "engine/ZInstrument.h"
#include "engine/ZSoundFile.h"
#include "engine/ZZone.h"
#include "engine/platform/OpenFileLimit.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavWriter.h"

TEST (IdleSoundFiles, ClosesTheOldestExcessAbove1000OpenFiles)
{
    // The plug-in raises the limit the same way when it is loaded; the usual soft limit of 1,024 is too low.
    if (raiseOpenFileLimit (2048) < 1200)
        GTEST_SKIP() << "the process may not open 1,100 files";

    ManualClock clock (10000.0);
    TempDir dir;
    const auto path = dir.file ("s.wav");
    WavWriter().samples (constantSamples (64, 1, 100)).write (path);

    ZInstrument engine;
    engine.settings.diskStreaming = 1;
    engine.settings.streamBufferFrames = 16;
    ZGroup* second = engine.addGroup ("second");
    const int perGroup = 520;
    std::vector<ZZone*> zones;
    for (ZGroup* group : { engine.getGroup (0), second })
        for (int i = 0; i < perGroup; ++i)
        {
            auto* zone = new ZZone (engine, path, nullptr, 0);
            group->addZone (zone);
            zones.push_back (zone);
        }

    const int before = openSoundFileCount();
    for (auto* zone : zones)
        zone->getSoundFile()->ensureOpen();
    ASSERT_EQ (openSoundFileCount(), before + 2 * perGroup);
    const int excess = openSoundFileCount() - 1000;

    // Recently used files stay open.
    engine.closeIdleSoundFiles();
    EXPECT_EQ (openSoundFileCount(), before + 2 * perGroup);

    // Without streaming nothing is closed.
    clock.advance (1500.0);
    engine.settings.diskStreaming = 0;
    engine.closeIdleSoundFiles();
    EXPECT_EQ (openSoundFileCount(), before + 2 * perGroup);

    // Idle for over a second: the first files in group and zone order close until 1,000 remain.
    engine.settings.diskStreaming = 1;
    engine.closeIdleSoundFiles();
    EXPECT_EQ (openSoundFileCount(), 1000);
    for (std::size_t i = 0; i < zones.size(); ++i)
        EXPECT_EQ (zones[i]->getSoundFile()->isOpen(), static_cast<int> (i) >= excess) << "zone " << i;

    engine.closeIdleSoundFiles();
    EXPECT_EQ (openSoundFileCount(), 1000);
    for (auto* zone : zones)
        zone->getSoundFile()->close();
}
