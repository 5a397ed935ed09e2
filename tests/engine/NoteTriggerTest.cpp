/*
 * Tests the engine's note handling through the DcZoneEngine fixture. Each test adds groups and
 * zones, pushes MIDI events (0x9n note-on, 0x8n note-off, 0xBn control change on channel n+1) and
 * renders frames. It then checks which zones sound, each voice's releasing and sustained flags,
 * and exact output samples. Tables of cases reset the engine between rows with clear and
 * rebuildVoicePool, or with stopAllVoices, so voices from one row never carry into the next.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/SettingsEnums.h"
#include "engine/ZGroup.h"
#include "engine/ZInstrument.h"
#include "engine/ZVoice.h"
#include "engine/ZZone.h"
#include "tests/support/DcZoneEngine.h"

namespace
{
// The fixture adds nothing of its own; inheriting DcZoneEngine lets each test call addGroup,
// addZone, push, render, voicePlaying and clock directly.
class NoteTrigger : public ::testing::Test, protected DcZoneEngine
{
};
} // namespace

TEST_F (NoteTrigger, ANoteSoundsFromItsOffset)
{
    ZGroup* group = addGroup();
    addZone (group, { 4096 });
    // The fourth argument places the note-on at frame 5 of the next render, so frames 0..4 must
    // stay silent and frames 5..15 carry the zone's level on both outputs.
    push (0x90, 60, 127, 5);
    const auto out = render (16);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (out[0][static_cast<std::size_t> (i)], i < 5 ? 0.0f : level (4096)) << "frame " << i;
        EXPECT_EQ (out[1][static_cast<std::size_t> (i)], i < 5 ? 0.0f : level (4096)) << "frame " << i;
    }
    // The engine records 60 as the last note once that note-on has been handled.
    EXPECT_EQ (engine.getLastNote(), 60);
}

TEST_F (NoteTrigger, NoteOffReleasesMatchingVoicesUnlessHeldOrExempt)
{
    struct Event { int status, data1, data2; };
    struct Case
    {
        std::string name;
        int groupMode;          // trigger mode of the group (Channel groups listen to channel 2)
        int playMode;
        std::vector<Event> events;
        bool releasing;         // state of the note's voices afterwards
        bool sustained;
    };
    // Rows use CC 64 as the sustain pedal (127 down, 63 up), CC 123 as all notes off and CC 120 as
    // all sound off. In "pedal up releases", the voices end releasing with the sustained flag
    // still set. Comparing "one-shot plays on" with "all sound off" shows that a note-off leaves a
    // one-shot voice playing, while all sound off releases it.
    const Case cases[] = {
        { "note-off", TriggerMode::always, PlayMode::loop, { { 0x90, 60, 100 }, { 0x80, 60, 0 } }, true, false },
        { "velocity-0 note-on", TriggerMode::always, PlayMode::loop, { { 0x90, 60, 100 }, { 0x90, 60, 0 } }, true, false },
        { "other note", TriggerMode::always, PlayMode::loop, { { 0x90, 60, 100 }, { 0x80, 61, 0 } }, false, false },
        { "pedal holds", TriggerMode::always, PlayMode::loop,
          { { 0xB0, 64, 127 }, { 0x90, 60, 100 }, { 0x80, 60, 0 } }, false, true },
        { "pedal up releases", TriggerMode::always, PlayMode::loop,
          { { 0xB0, 64, 127 }, { 0x90, 60, 100 }, { 0x80, 60, 0 }, { 0xB0, 64, 63 } }, true, true },
        { "one-shot plays on", TriggerMode::always, PlayMode::oneShot, { { 0x90, 60, 100 }, { 0x80, 60, 0 } }, false, false },
        { "channel tag matches", TriggerMode::channel, PlayMode::loop, { { 0x91, 60, 100 }, { 0x81, 60, 0 } }, true, false },
        { "untagged voice answers any channel", TriggerMode::always, PlayMode::loop,
          { { 0x90, 60, 100 }, { 0x85, 60, 0 } }, true, false },
        { "all notes off", TriggerMode::always, PlayMode::loop, { { 0x90, 60, 100 }, { 0xB0, 123, 0 } }, true, false },
        { "all sound off", TriggerMode::always, PlayMode::oneShot, { { 0x90, 60, 100 }, { 0xB0, 120, 0 } }, true, false },
    };

    for (const auto& c : cases)
    {
        // Clearing and rebuilding the pool gives each row an empty engine, so the voices checked
        // below come from this row's events only.
        engine.clear();
        engine.rebuildVoicePool();
        ZGroup* group = addGroup (c.groupMode);
        // Paired with TriggerMode::channel, this makes the group answer status 0x91/0x81. The
        // always-mode rows keep the same setting, so the "untagged" row shows that the setting
        // does not tag their voices.
        group->settings.triggerChannel = 1;
        ZZone* a = addZone (group, { 4096, 0, 127, 0, 127, c.playMode });
        ZZone* b = addZone (group, { 2048, 0, 127, 0, 127, c.playMode }); // stacked: two voices per note

        for (const auto& e : c.events)
        {
            push (e.status, e.data1, e.data2);
            // Rendering after each event keeps the events in separate blocks, so a pedal or
            // note-on is handled before the event that depends on it.
            render (2);
        }

        for (const ZZone* zone : { a, b })
        {
            // voicePlaying must still find a voice that is releasing; a null result means the
            // voice was dropped, not released.
            const ZVoice* voice = voicePlaying (zone);
            ASSERT_NE (voice, nullptr) << c.name;
            EXPECT_EQ (voice->isReleasing(), c.releasing) << c.name;
            EXPECT_EQ (voice->isSustained(), c.sustained) << c.name;
        }
    }
}

TEST_F (NoteTrigger, ChannelTagKeepsOtherChannelsFromReleasing)
{
    ZGroup* group = addGroup (TriggerMode::channel);
    group->settings.triggerChannel = 1;
    ZZone* zone = addZone (group, { 4096 });

    push (0x91, 60, 100);
    render (2);
    ASSERT_NE (voicePlaying (zone), nullptr);
    // A note-on on status 0x91 tags the voice with channel 2.
    EXPECT_EQ (voicePlaying (zone)->getChannel(), 2);

    // The note-off on channel 1 also switches the Channel group off, but the voice keeps its tag and sounds.
    push (0x80, 60, 0);
    render (2);
    EXPECT_FALSE (voicePlaying (zone)->isReleasing());

    // Only the note-off on the voice's own channel releases it.
    push (0x81, 60, 0);
    render (2);
    EXPECT_TRUE (voicePlaying (zone)->isReleasing());
}

TEST_F (NoteTrigger, ASecondNoteOnOfAHeldNoteTakesAnotherVoice)
{
    ZGroup* group = addGroup();
    ZZone* zone = addZone (group, { 4096 });
    // All four events go into one render: pedal down, note-on, note-off (held by the pedal), then
    // a second note-on of note 60.
    push (0xB0, 64, 127);
    push (0x90, 60, 100);
    push (0x80, 60, 0);
    push (0x90, 60, 100);
    const auto out = render (4);
    // The held voice and the new one both sound, so the zone is listed twice.
    EXPECT_EQ (soundingZones(), (std::vector<const ZZone*> { zone, zone }));
    // By frame 3 both voices contribute, doubling the single-voice level.
    EXPECT_EQ (out[0][3], 2.0f * level (4096));

    push (0xB0, 64, 0); // only the voice the pedal held is released
    render (1);
    EXPECT_EQ (soundingZones(), (std::vector<const ZZone*> { zone }));
}

TEST_F (NoteTrigger, ReleaseTriggersPlayAtTheDecayedVelocity)
{
    // Velocity-split release zones: 0..74, exactly 75, 76..127. The normal group plays nothing.
    ZGroup* release = addGroup();
    // With releaseTrigger set, the group starts voices on note-off only; the note-on is just
    // recorded, as the check at the start of each row confirms.
    release->settings.releaseTrigger = 1;
    // Worked example from the table: velocity 100 held 250 ms of a 1000 ms decay gives 100 × (1 −
    // 250/1000) = 75 and picks the exact zone. Held 1000 ms gives 0 and picks the low zone, and
    // held 0 ms keeps 100 and picks the high zone.
    release->settings.releaseDecayTime = 1000.0f;
    ZZone* low = addZone (release, { 1024, 0, 127, 0, 74 });
    ZZone* exact = addZone (release, { 2048, 0, 127, 75, 75 });
    ZZone* high = addZone (release, { 4096, 0, 127, 76, 127 });

    struct Case { std::string name; int velocity; double heldMs; bool pedal; const ZZone* plays; };
    const Case cases[] = {
        { "held 250 ms at 100: 75", 100, 250.0, false, exact },
        { "held 1000 ms: 0", 100, 1000.0, false, low },
        { "held 0 ms: 100", 100, 0.0, false, high },
        { "pedal down: nothing", 100, 250.0, true, nullptr },
    };
    for (const auto& c : cases)
    {
        engine.stopAllVoices();
        // The pedal is set explicitly in every row: down (127) holds the note-off so no release
        // voice starts; up (0) lets the note-off trigger.
        push (0xB0, 64, c.pedal ? 127 : 0);
        push (0x90, 60, c.velocity);
        render (1);
        EXPECT_TRUE (soundingZones().empty()) << c.name << ": a release group plays nothing on note-on";

        // Advancing the fixture's clock between note-on and note-off sets the held time used for
        // the decay.
        clock.advance (c.heldMs);
        push (0x80, 60, 0);
        render (1);
        const auto sounding = soundingZones();
        if (c.plays == nullptr)
            EXPECT_TRUE (sounding.empty()) << c.name;
        else
            EXPECT_EQ (sounding, (std::vector<const ZZone*> { c.plays })) << c.name;

        // A later note-off of the same note does not release a release-triggered voice (it triggers anew).
        if (c.plays != nullptr)
        {
            // The voice is captured before the second note-off so the check below applies to the
            // first release-triggered voice, not the new one.
            const ZVoice* first = voicePlaying (c.plays);
            push (0x80, 60, 0);
            render (1);
            EXPECT_FALSE (first->isReleasing()) << c.name;
        }
    }

    // Without a decay time, a note never played uses 127.
    release->settings.releaseDecayTime = 0.0f;
    engine.stopAllVoices();
    push (0xB0, 64, 0);
    // Note 61 never had a note-on, so with no decay time it plays at 127 and lands in the 76..127
    // zone.
    push (0x80, 61, 0);
    render (1);
    EXPECT_EQ (soundingZones(), (std::vector<const ZZone*> { high }));
}

TEST_F (NoteTrigger, FixedVelocityDrivesTheVoiceWhileThePlayedOnePicksTheZone)
{
    // A −48 dB floor makes velocity 20 much quieter than full level, which lets the half-level
    // check tell the played velocity from a fixed one.
    engine.settings.velocityFloorDb = -48;
    ZGroup* group = addGroup();
    ZZone* soft = addZone (group, { 8192, 0, 127, 0, 63 });
    addZone (group, { 4096, 0, 127, 64, 127 });

    struct Case { int fixed; bool fullLevel; };
    // Among these values only 127 yields the full level. With 0, 128 and −1 the voice plays below
    // half level, as it does at the played velocity 20.
    for (const auto& c : { Case { 0, false }, Case { 127, true }, Case { 128, false }, Case { -1, false } })
    {
        engine.stopAllVoices();
        engine.settings.fixedVelocity = c.fixed;
        push (0x90, 60, 20);
        const auto out = render (2);
        // The zone is always chosen by the played velocity 20 (0..63 range), whatever
        // fixedVelocity is.
        EXPECT_EQ (soundingZones(), (std::vector<const ZZone*> { soft })) << c.fixed;
        if (c.fullLevel)
            EXPECT_EQ (out[0][1], level (8192)) << c.fixed;
        else
            EXPECT_LT (out[0][1], level (8192) * 0.5f) << c.fixed;
    }
}

TEST_F (NoteTrigger, VelocitySourceSetsTheLfoDepthOnEveryNoteOn)
{
    // The group has no zones, so no voice starts; the depth must still follow each note-on.
    addGroup();  // no zones: the depth follows all the same
    engine.settings.lfoSource = LfoSource::velocity;
    for (int curve : { 0, 1, 2 })
    {
        engine.settings.velocityCurve = curve;
        push (0x90, 60, 90);
        render (1);
        // lfoDepth must equal ZInstrument::velocityCurveValue for the current curve and velocity
        // 90, checked for each of three curves.
        EXPECT_EQ (engine.settings.lfoDepth.load(), ZInstrument::velocityCurveValue (curve, 90)) << curve;
    }
}

TEST_F (NoteTrigger, ExclusiveGroupChokesEarlierVoices)
{
    ZGroup* group = addGroup();
    // The last addZone field puts notes 40 and 41 in exclusive group 1 and note 42 in group 2.
    ZZone* open = addZone (group, { 4096, 40, 40, 0, 127, PlayMode::loop, 1 });
    ZZone* closed = addZone (group, { 2048, 41, 41, 0, 127, PlayMode::loop, 1 });
    ZZone* other = addZone (group, { 1024, 42, 42, 0, 127, PlayMode::loop, 2 });

    push (0x90, 40, 100);
    push (0x90, 42, 100);
    render (2);
    push (0x90, 41, 100);
    render (2);
    // Note 41 chokes note 40 from the same group but leaves note 42 in group 2 and its own new
    // voice untouched.
    EXPECT_TRUE (voicePlaying (open)->isReleasing());
    EXPECT_FALSE (voicePlaying (closed)->isReleasing());
    EXPECT_FALSE (voicePlaying (other)->isReleasing());
}

TEST_F (NoteTrigger, PolyStealsTheOldestVoiceAndLowestIndexOnTies)
{
    // With two voices, the third note (62) must steal one.
    setPolyphony (2);
    ZGroup* group = addGroup();
    ZZone* a = addZone (group, { 4096, 60, 60 });
    ZZone* b = addZone (group, { 2048, 61, 61 });
    ZZone* c = addZone (group, { 1024, 62, 62 });

    struct Case { std::string name; double secondNoteLater; const ZZone* survivor; };
    // In the first row note 61 starts 5 ms after note 60, so note 60 is oldest. In the second row
    // both start at the same time and the tie goes to the lower index, voice 0. Both rows end with
    // voice 0 (note 60) stolen and b surviving.
    for (const auto& k : { Case { "oldest first", 5.0, b }, Case { "equal times: lowest index", 0.0, b } })
    {
        engine.stopAllVoices();
        push (0x90, 60, 100);
        render (1);
        clock.advance (k.secondNoteLater);
        push (0x90, 61, 100);
        render (1);
        clock.advance (5.0);

        push (0x90, 62, 100);
        render (1);
        const ZVoice* stolen = engine.getVoice (0);
        EXPECT_EQ (stolen->getZone(), a) << k.name;
        EXPECT_TRUE (stolen->isReleasing()) << k.name << ": the stolen voice fades first";
        // A stolen voice first fades, then restarts with the new note.
        EXPECT_TRUE (stolen->hasPendingRestart()) << k.name;

        // 400 frames let the fade finish, after which voice 0 plays c beside b.
        render (400);
        EXPECT_EQ (soundingZones(), (std::vector<const ZZone*> { c, k.survivor })) << k.name;
        const auto out = render (1);
        // The output is the sum of the two surviving zones' levels, with nothing left of a.
        EXPECT_EQ (out[0][0], level (1024) + level (2048)) << k.name;
    }
}

TEST_F (NoteTrigger, ABurstNeverStealsAVoiceWhoseRestartIsPending)
{
    // Four notes in the same millisecond on two voices: each stolen voice keeps the note it was stolen for.
    setPolyphony (2);
    ZGroup* group = addGroup();
    std::vector<ZZone*> zones;
    for (int n = 0; n < 4; ++n)
        zones.push_back (addZone (group, { 1024 << n, 60 + n, 60 + n }));

    for (int n = 0; n < 4; ++n)
        push (0x90, 60 + n, 100);
    render (1);
    render (400);
    EXPECT_EQ (soundingZones(), (std::vector<const ZZone*> { zones[2], zones[3] }));
    EXPECT_EQ (engine.getVoice (0)->getNote(), 62);
    EXPECT_EQ (engine.getVoice (1)->getNote(), 63);
    const auto out = render (1);
    EXPECT_EQ (out[0][0], level (1024 << 2) + level (1024 << 3));
}

TEST_F (NoteTrigger, MonoFastReleasesTheOthersAndStartsAtOnce)
{
    engine.settings.voiceMode = VoiceMode::mono;
    ZGroup* group = addGroup();
    ZZone* a = addZone (group, { 4096, 60, 60 });
    ZZone* b = addZone (group, { 2048, 61, 61 });

    push (0x90, 60, 100);
    render (2);
    // An offset of 0 starts the new note at the first frame of the next render.
    push (0x90, 61, 100, 0);
    const auto out = render (1);
    EXPECT_TRUE (voicePlaying (a)->isReleasing());
    EXPECT_FALSE (voicePlaying (b)->isReleasing());
    EXPECT_GT (out[0][0], level (2048)) << "the new note sounds on the first frame, over the fading one";
    // After the fast release completes, only b remains and a has no voice.
    render (400);
    EXPECT_EQ (soundingZones(), (std::vector<const ZZone*> { b }));
    EXPECT_EQ (voicePlaying (a), nullptr);
}

TEST_F (NoteTrigger, LegatoRetargetsTheSoundingVoice)
{
    engine.settings.voiceMode = VoiceMode::legato;
    ZGroup* group = addGroup();
    ZZone* a = addZone (group, { 4096, 60, 60 });
    addZone (group, { 2048, 64, 64 });

    push (0x90, 60, 100);
    render (2);
    // In legato mode the second note retargets the sounding voice: it keeps zone a but takes note
    // 64, and no voice is started for the 64 zone.
    push (0x90, 64, 100);
    render (2);
    EXPECT_EQ (soundingZones(), (std::vector<const ZZone*> { a })) << "one voice, keeping its zone";
    EXPECT_EQ (voicePlaying (a)->getNote(), 64);
    EXPECT_EQ (engine.getLastNote(), 64);

    // The same note again while that voice releases: stolen and restarted after a fast release.
    push (0x80, 64, 0);
    render (2);
    push (0x80, 60, 0);
    render (2);
    // Both note-offs have been handled, so the single voice is now releasing with note 64.
    ASSERT_TRUE (voicePlaying (a)->isReleasing());
    push (0x90, 64, 100);
    render (1);
    // The same note while its voice releases steals that voice, leaving a pending restart on voice
    // 0.
    EXPECT_TRUE (engine.getVoice (0)->hasPendingRestart());
    render (400);
    EXPECT_EQ (soundingZones().size(), 1u);
    EXPECT_EQ (engine.getVoice (0)->getNote(), 64);
}

TEST_F (NoteTrigger, NotesThatPlayThroughTheirNoteOffSurviveAFullPool)
{
    struct Case { std::string name; bool releaseGroup; int playMode; };
    const Case cases[] = {
        { "release trigger queued by its own note-off", true, PlayMode::loop },
        { "one-shot whose note-off comes during the steal", false, PlayMode::oneShot },
    };
    for (const auto& c : cases)
    {
        engine.clear();
        // A single voice forces every later note to steal the one playing note 50.
        setPolyphony (1);
        ZGroup* held = addGroup();
        ZZone* first = addZone (held, { 4096, 50, 50 });
        ZGroup* group = addGroup();
        // The first row makes the target group release-triggered; the second keeps it normal with
        // a one-shot zone.
        group->settings.releaseTrigger = c.releaseGroup ? 1 : 0;
        ZZone* target = addZone (group, { 2048, 60, 60, 0, 127, c.playMode });

        push (0x90, 50, 100);
        render (2);
        ASSERT_EQ (soundingZones(), (std::vector<const ZZone*> { first })) << c.name;

        // The release group only records this note-on; the one-shot steals the only voice with it.
        push (0x90, 60, 100);
        render (2);
        // The release group steals the voice now; the one-shot's restart is still pending.
        push (0x80, 60, 0);
        render (2);
        // The extra 100 frames let any pending fade and restart finish; only the target zone may
        // sound, meaning the note that plays through its note-off kept the voice.
        render (100);
        EXPECT_EQ (soundingZones(), (std::vector<const ZZone*> { target })) << c.name;
    }
}
