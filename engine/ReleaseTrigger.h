#pragma once

// The velocity of a release-triggered note. recordedVelocity is the note-on velocity (0: none recorded, which plays
// 127). With a positive decay time the velocity falls linearly to 0 over decayMs of holding the key:
// trunc((1 - held / decay) * v) while held < decay, else 0. The result stays within 0 ... 127 whatever the clock
// did (a clock that went back gives no more than the recorded velocity).
int releaseTriggerVelocity (int recordedVelocity, double heldMs, float decayMs) noexcept;
