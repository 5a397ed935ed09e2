/*
 * Gives the integer values of the enumerated settings fields, each in its own namespace, and the
 * matching combo-box labels for all of them except PlayMode. It also holds the labels and divisors
 * of the tempo-synchronised delay settings.
 */
#pragma once

#include <array>
#include <cstdint>

// Values of the enumerated settings fields. The label arrays hold the texts the player's combo boxes show for
// 0, 1, 2 ... in order.

namespace Interpolation { enum : std::int32_t { low = 0, mid = 1, high = 2 }; }
namespace VelocityCurve { enum : std::int32_t { normal = 0, weak = 1, strong = 2 }; }
namespace VoiceMode { enum : std::int32_t { poly = 0, mono = 1, legato = 2 }; }
namespace LfoWaveform { enum : std::int32_t { triangle = 0, sine = 1, saw = 2, square = 3, exponent = 4 }; }
namespace LfoTarget { enum : std::int32_t { none = 0, pitch = 1, expression = 2, pan = 3 }; }
namespace LfoSource { enum : std::int32_t { none = 0, modWheel = 1, afterTouch = 2, velocity = 3 }; }
namespace FilterType { enum : std::int32_t { none = 0, lowPass = 1, highPass = 2 }; }
namespace TriggerMode { enum : std::int32_t { always = 0, channel = 1, note = 2, controller = 3, program = 4, manual = 5 }; }
namespace ZoneSelection { enum : std::int32_t { stack = 0, roundRobin = 1, randomRobin = 2, totalRandom = 3 }; }
namespace PlayMode { enum : std::int32_t { toEnd = 0, oneShot = 1, loop = 2 }; }

// Each label array has as many entries as its namespace has values, so a value indexes its label
// directly.
inline constexpr std::array<const char*, 3> interpolationLabels { "Low", "Mid", "High" };
inline constexpr std::array<const char*, 3> velocityCurveLabels { "Normal", "Weak", "Strong" };
inline constexpr std::array<const char*, 3> voiceModeLabels { "Poly", "Mono", "Legato" };
inline constexpr std::array<const char*, 5> lfoWaveformLabels { "Triangle", "Sin", "Saw", "Square", "Exponent" };
inline constexpr std::array<const char*, 4> lfoTargetLabels { "None", "Pitch", "Expression", "Pan" };
inline constexpr std::array<const char*, 4> lfoSourceLabels { "None", "Mod Wheel", "After Touch", "Velocity" };
inline constexpr std::array<const char*, 3> filterTypeLabels { "None", "Low Pass", "High Pass" };
inline constexpr std::array<const char*, 6> triggerModeLabels { "Always", "Channel", "Note", "Controller", "Program", "Manual" };
inline constexpr std::array<const char*, 4> zoneSelectionLabels { "Stack", "Round Robin", "Random Robin", "Total Random" };

// Tempo-synchronised delay lines: value 0 uses delayTime, 1 to 13 a note value whose line lasts
// timeSigDenominator * 60 / tempo / divisor seconds.
inline constexpr std::array<const char*, 14> delaySyncLabels {
    "Use time", "1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/64",
    "1/2 Triplet (1/3)", "1/4 Triplet (1/6)", "1/8 Triplet (1/12)", "1/16 Triplet (1/24)",
    "1/32 Triplet (1/48)", "1/64 Triplet (1/96)"
};
// Runs parallel to delaySyncLabels. Index 0 holds 0 because that entry uses delayTime rather than
// the formula. At tempo 120 with denominator 4, "1/8" (divisor 8) lasts 4 * 60 / 120 / 8 = 0.25 s,
// and "1/8 Triplet" (divisor 12) lasts 0.1667 s.
inline constexpr std::array<int, 14> delaySyncDivisors { 0, 1, 2, 4, 8, 16, 32, 64, 3, 6, 12, 24, 48, 96 };
