/*
 * Recomputes which groups are active after one MIDI event by walking every group and applying its
 * trigger mode. Disabled groups are removed and "always" groups are added. Channel and program
 * modes follow the event's channel or the stored program number. Controller mode tests the stored
 * controller value against a range, and note mode acts as a key switch. Every change goes through
 * the locked helpers, and a notice is sent only when membership actually changed.
 */
#include "engine/SettingsEnums.h"
#include "engine/ZInstrument.h"

void ZInstrument::updateActiveGroups (const ZMidiEvent& event)
{
    // Each change of membership is one notice, as with activateGroup and deactivateGroup.
    const auto activate = [this] (ZGroup* g) {
        if (activateGroupLocked (g))
            notifyActiveGroupsChanged();
    };
    const auto deactivate = [this] (ZGroup* g) {
        if (deactivateGroupLocked (g))
            notifyActiveGroupsChanged();
    };
    bool keySwitched = false;

    for (auto& owned : groups)
    {
        ZGroup* group = owned.get();
        const auto& s = group->settings;

        if (s.disabled != 0)
        {
            deactivate (group);
            continue;
        }

        switch (s.triggerMode.load())
        {
            case TriggerMode::always:
                activate (group);
                break;

            case TriggerMode::channel:
                if (event.channel() == s.triggerChannel)
                    activate (group);
                else
                    deactivate (group);
                break;

            case TriggerMode::note:
                // Only the message type is compared, so a note-on with velocity 0 also switches.
                // The first matching group in this pass clears the whole active list, and each
                // later match is only added, so several groups sharing one key all end up active.
                // Groups on other notes keep their state.
                if (event.type() == 0x90 && event.data1 == s.triggerNote)
                {
                    if (! keySwitched)
                    {
                        deactivateAllGroupsLocked();
                        keySwitched = true;
                    }
                    activate (group);
                }
                break;

            case TriggerMode::controller:
            {
                // data1 never exceeds 127 (pushMidi drops such events), so a match indexes inside the table.
                const int number = s.triggerController;
                // The group changes only when the event's first data byte equals its controller
                // number. The test uses the stored controller value and includes both ends: with
                // low 0 and high 63, values 0 to 63 activate the group and 64 deactivates it.
                if (event.data1 == number && number >= 0 && number < 128)
                {
                    const int c = controllerValues[static_cast<std::size_t> (number)].load (std::memory_order_relaxed);
                    if (s.triggerValueLow <= c && c <= s.triggerValueHigh)
                        activate (group);
                    else
                        deactivate (group);
                }
                break;
            }

            case TriggerMode::program:
                if (programNumber.load (std::memory_order_relaxed) == s.triggerProgram)
                    activate (group);
                else
                    deactivate (group);
                break;

            default:
                break;
        }
    }
}
