/*
 * Runs one channel's overdrive or convolution. The constructor builds the clip table, designs the
 * gain stage through setDrive and the output low-pass, starts gain and mix ramping, and loads the
 * impulse response. Each overdrive call copies the running state into an OverdriveState, advances
 * the copy and writes it back with storeIn; the pair run does the same steps in passes over
 * 32-frame pieces. The convolution path scales samples around the convolver.
 */
#include "engine/dsp/ZDistortion.h"

#include "engine/dsp/SoftClipTable.h"
#include "engine/platform/Sse2.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if TANSY_SSE2
 #include <emmintrin.h>
#endif

namespace
{
// Ramp length counted in getNextValue calls: mix advances once per sample (10 ms at 44.1 kHz),
// gain once per oversampled step (about 55 samples), and drive once per setDrive call.
constexpr int rampSteps = 441;
// Keeps t within 500 .. 9500, far from the table's ends at 0 and 10000, so reading i − 1 .. i + 2
// needs no bounds check.
constexpr float clipLimit = 4.5f;

// 0 .. 1, with a value that is not a number replaced by the fallback.
float unitRange (float value, float fallback) noexcept
{
    return std::isnan (value) ? fallback : std::clamp (value, 0.0f, 1.0f);
}
}

ZDistortion::ZDistortion()
{
    clipTable = SoftClipTable::get().data(); // built here, never on the audio thread

    // reset below keeps each target and jumps to it, so these zeroes become the starting values.
    drive.setCurrentAndTargetValue (0.0f);
    gain.setCurrentAndTargetValue (0.0f);
    mix.setCurrentAndTargetValue (0.0f);

    impulseResponse = std::make_unique<float[]> (BuiltInImpulseResponse::length);
    sampleRate = 44100.0f;

    drive.reset (rampSteps);
    // Drive starts away from the first target of 0.9, so the first setDrive sees it move and
    // designs the gain stage.
    drive.setCurrentAndTargetValue (0.99f);
    lastDrive = 0.99f;
    setDrive (0.9f, 44100.0);

    makeUpGain = defaultMakeUpGain;

    // Gain and mix ramp from 0 to 1, so a new unit's output starts dry and crosses to fully wet.
    gain.reset (rampSteps);
    gain.setTargetValue (1.0f);
    mix.reset (rampSteps);
    mix.setTargetValue (1.0f);

    prepareOutputFilter();
    loadImpulseResponse();
}

ZDistortion::~ZDistortion()
{
    convolver.reset();
}

void ZDistortion::setDrive (float newDrive, double newSampleRate)
{
    safeDrive = unitRange (newDrive, safeDrive);

    float rate = sampleRate;
    // Example: 384000 becomes 192000 and 500 becomes 1000; zero, negative, NaN or infinite rates
    // keep sampleRate.
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        rate = static_cast<float> (std::clamp (newSampleRate, double (minimumDesignRate), double (maximumDesignRate)));

    // The smoother only detects change. The design below uses the target safeDrive, not r, so a
    // new drive takes effect at once and is designed again on each later call until r reaches it.
    drive.setTargetValue (safeDrive);
    const float r = drive.getNextValue();

    // A new rate redesigns as well: the stage must not keep corners scaled for the previous rate.
    if (r == lastDrive && rate == sampleRate)
        return;

    sampleRate = rate;
    lastDrive = r;
    designToneStage (safeDrive, rate);
}

void ZDistortion::designToneStage (double driveAmount, double rate) noexcept
{
    // r1 runs from 1.0047 MΩ at drive 0 to 4.7 kΩ at drive 1. The coefficients below are the
    // bilinear transform of (1 + b·s + d·s²) / (1 + a·s + d·s²), which is 1 at DC and at high
    // frequencies; b > a gives a boost between.
    const double r1 = (1.0 - driveAmount) * 1000000.0 + 4700.0;
    const double c1 = 0.047e-6;
    const double r2 = 1000000.0;
    const double c2 = 10.0e-12;

    const double a = r1 * c1 + r2 * c2;
    const double b = a + r2 * c1;
    const double d = r1 * r2 * c1 * c2;
    // k = 16·rate, with no pre-warping. Example at drive 0.9 and 44100 Hz: r1 = 104700, b ≈
    // 0.05193, d ≈ 4.92e-8 and k = 705600, so toneB0 ≈ 1 + 36642 + 24500 ≈ 61143.
    const double k = 2.0 * oversampling * rate;

    toneB0 = static_cast<float> (1.0 + b * k + d * k * k);
    toneB1 = static_cast<float> (2.0 - 2.0 * d * k * k);
    toneB2 = static_cast<float> (1.0 - b * k + d * k * k);
    toneA0 = static_cast<float> (1.0 + a * k + d * k * k);
    toneA1 = static_cast<float> (2.0 - 2.0 * d * k * k);
    toneA2 = static_cast<float> (1.0 - a * k + d * k * k);
}

void ZDistortion::setGain (float newGain)
{
    gain.setTargetValue (unitRange (newGain, gain.getTargetValue()));
}

void ZDistortion::setMix (float newMix)
{
    mix.setTargetValue (unitRange (newMix, mix.getTargetValue()));
}

float ZDistortion::clipCurve (float y) noexcept
{
    return clipCurveIn (SoftClipTable::get().data(), y);
}

inline float ZDistortion::clipCurveIn (const float* table, float y) noexcept
{
    // NaN becomes 0, which lands on entry 5000 (+0) and gives 0; infinities clamp to ±4.5.
    const float c = std::isnan (y) ? 0.0f : std::clamp (y, -clipLimit, clipLimit);
    const float t = c * 1000.0f + static_cast<float> (SoftClipTable::centre);
    // t is at least centre − 4500, so truncation is the floor.
    const float floorT = static_cast<float> (static_cast<int> (t));
    const auto i = static_cast<std::size_t> (floorT);
    // Example: y = 0.0123 gives t ≈ 5012.3, i = 5012, f ≈ 0.3 and z ≈ −0.2, reading entries 5011
    // to 5014.
    const float f = t - floorT;

    // Optimal 4-point, third-order interpolator for 2x oversampled data (Niemitalo), at z = f − 1/2; the table
    // value itself where t falls on an entry. All four points lie inside the table for every t.
    const float pm1 = table[i - 1], p0 = table[i], p1 = table[i + 1], p2 = table[i + 2];
    const float z = f - 0.5f;
    const float even1 = p1 + p0, odd1 = p1 - p0;
    const float even2 = p2 + pm1, odd2 = p2 - pm1;
    const float c0 = even1 * 0.45868972f + even2 * 0.04131402f;
    const float c1 = odd1 * 0.48068026f + odd2 * 0.17577925f;
    const float c2 = even1 * -0.246185f + even2 * 0.24614027f;
    const float c3 = odd1 * -0.36030924f + odd2 * 0.10174986f;
    const float curve = ((c3 * z + c2) * z + c1) * z + c0;
    return f == 0.0f ? p0 : curve;
}

// clipCurveIn over n values in place: with SSE2, the same operations on four values at a time, so the same results.
void ZDistortion::clipCurveRun (const float* table, float* values, int n) noexcept
{
    int i = 0;
#if TANSY_SSE2
    const __m128 lowest = _mm_set1_ps (-clipLimit), highest = _mm_set1_ps (clipLimit);
    const __m128 scale = _mm_set1_ps (1000.0f), centre = _mm_set1_ps (static_cast<float> (SoftClipTable::centre));
    const __m128 half = _mm_set1_ps (0.5f), zero = _mm_setzero_ps();

    for (; i + 4 <= n; i += 4)
    {
        const __m128 y = _mm_loadu_ps (values + i);
        // cmpunord marks NaN lanes and andnot turns them into +0; max then min clamps the way
        // std::clamp does.
        const __m128 c = _mm_min_ps (_mm_max_ps (_mm_andnot_ps (_mm_cmpunord_ps (y, y), y), lowest), highest);
        const __m128 t = _mm_add_ps (_mm_mul_ps (c, scale), centre);
        const __m128i index = _mm_cvttps_epi32 (t);
        const __m128 f = _mm_sub_ps (t, _mm_cvtepi32_ps (index));

        // Each lane loads its four neighbours table[i − 1 .. i + 2] as one row. The transpose
        // turns rows into columns, so pm1, p0, p1 and p2 each end up holding one neighbour for all
        // four lanes.
        alignas (16) std::int32_t at[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (at), index);
        __m128 pm1 = _mm_loadu_ps (table + at[0] - 1);
        __m128 p0 = _mm_loadu_ps (table + at[1] - 1);
        __m128 p1 = _mm_loadu_ps (table + at[2] - 1);
        __m128 p2 = _mm_loadu_ps (table + at[3] - 1);
        _MM_TRANSPOSE4_PS (pm1, p0, p1, p2);

        const __m128 z = _mm_sub_ps (f, half);
        const __m128 even1 = _mm_add_ps (p1, p0), odd1 = _mm_sub_ps (p1, p0);
        const __m128 even2 = _mm_add_ps (p2, pm1), odd2 = _mm_sub_ps (p2, pm1);
        const __m128 c0 = _mm_add_ps (_mm_mul_ps (even1, _mm_set1_ps (0.45868972f)), _mm_mul_ps (even2, _mm_set1_ps (0.04131402f)));
        const __m128 c1 = _mm_add_ps (_mm_mul_ps (odd1, _mm_set1_ps (0.48068026f)), _mm_mul_ps (odd2, _mm_set1_ps (0.17577925f)));
        const __m128 c2 = _mm_add_ps (_mm_mul_ps (even1, _mm_set1_ps (-0.246185f)), _mm_mul_ps (even2, _mm_set1_ps (0.24614027f)));
        const __m128 c3 = _mm_add_ps (_mm_mul_ps (odd1, _mm_set1_ps (-0.36030924f)), _mm_mul_ps (odd2, _mm_set1_ps (0.10174986f)));
        __m128 curve = _mm_add_ps (_mm_mul_ps (c3, z), c2);
        curve = _mm_add_ps (_mm_mul_ps (curve, z), c1);
        curve = _mm_add_ps (_mm_mul_ps (curve, z), c0);
        // SSE2 has no blend instruction, so the entry value where f is 0 is chosen with and,
        // andnot and or masks.
        const __m128 onEntry = _mm_cmpeq_ps (f, zero);
        _mm_storeu_ps (values + i, _mm_or_ps (_mm_and_ps (onEntry, p0), _mm_andnot_ps (onEntry, curve)));
    }
#endif
    // Takes the remaining n mod 4 values, or all of them without SSE2.
    for (; i < n; ++i)
        values[i] = clipCurveIn (table, values[i]);
}

struct ZDistortion::OverdriveState
{
    explicit OverdriveState (const ZDistortion& unit) noexcept
        : clipTable (unit.clipTable), previousInput (unit.previousInput),
          a0 (unit.toneA0), a1 (unit.toneA1), a2 (unit.toneA2), b0 (unit.toneB0), b1 (unit.toneB1), b2 (unit.toneB2),
          x1 (unit.toneX1), x2 (unit.toneX2), y1 (unit.toneY1), y2 (unit.toneY2),
          outputFilter (unit.outputFilter), makeUpGain (unit.makeUpGain), gain (unit.gain), mix (unit.mix)
    {
    }

    // Writes back only what a run changes; the coefficients, table pointer and make-up gain are
    // read-only copies.
    void storeIn (ZDistortion& unit) const noexcept
    {
        unit.previousInput = previousInput;
        unit.toneX1 = x1;
        unit.toneX2 = x2;
        unit.toneY1 = y1;
        unit.toneY2 = y2;
        unit.outputFilter = outputFilter;
        unit.gain = gain;
        unit.mix = mix;
    }

    // The gain stage's output at upsampling step k (1 .. oversampling), `step` apart.
    float tone (int k, float stepSize) noexcept
    {
        // Linear upsampling: with previousInput 0 and x 0.8, the step is 0.1 and s runs 0.1, 0.2 …
        // 0.8, ending at about the new input.
        const float s = previousInput + static_cast<float> (k) * stepSize;
        const float g = gain.getNextValue();
        const float u = g * 1.5f * s;

        float y = (b0 * u + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2) / a0;
        x2 = x1;
        x1 = u;
        y2 = y1;
        y1 = y;

        if (! std::isfinite (y))
        {
            x1 = x2 = y1 = y2 = 0.0f;
            y = 0.0f;
        }

        return y;
    }

    // Upsampling step k of the overdrive: the filtered, clipped gain-stage output.
    float step (int k, float stepSize) noexcept
    {
        return outputFilter.process (clipCurveIn (clipTable, tone (k, stepSize)));
    }

    // The step between this input x and the previous one.
    float stepTo (float x) const noexcept { return (x - previousInput) / static_cast<float> (oversampling); }

    // Called after the steps, which ramp from the old value. A non-finite input becomes 0, so the
    // next ramp starts from 0.
    void takeInput (float x) noexcept { previousInput = std::isfinite (x) ? x : 0.0f; }

    // The mix of the last step's output with the dry input x.
    float mixWith (float x, float lastStep) noexcept
    {
        // At mix 1 the output is the last step × 6.2216 × 0.38, about 2.364 times the filtered
        // clip output.
        const float wet = lastStep * makeUpGain;
        const float m = mix.getNextValue();
        return (1.0f - m) * x + m * wet * wetLevel;
    }

    const float* clipTable;
    float previousInput;
    const float a0, a1, a2, b0, b1, b2;
    float x1, x2, y1, y2;
    ZOnePoleLowPass outputFilter;
    const float makeUpGain;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gain, mix;
};

void ZDistortion::processOverdrive (float& sample) noexcept
{
    OverdriveState state (*this);
    const float x = sample;
    const float step = state.stepTo (x);

    float last = 0.0f;
    // Only the eighth filtered step is kept, which returns to the base rate after the low-pass at
    // half that rate.
    for (int k = 1; k <= oversampling; ++k)
        last = state.step (k, step);

    state.takeInput (x);
    sample = state.mixWith (x, last);
    state.storeIn (*this);
}

void ZDistortion::processOverdrivePair (ZDistortion& left, ZDistortion& right, float& leftSample, float& rightSample) noexcept
{
    processOverdrivePairRun (left, right, &leftSample, &rightSample, 1);
}

void ZDistortion::processOverdrivePairRun (ZDistortion& left, ZDistortion& right, float* leftSamples,
                                           float* rightSamples, int n) noexcept
{
    // Each step as processOverdrive computes it, in passes over a piece of the run: the gain stage (the two
    // channels' feedback chains side by side), the clipping curve, the output filter, the mix.
    constexpr int pieceFrames = 32;
    constexpr int pieceSteps = pieceFrames * oversampling;
    float toneLeft[pieceSteps], toneRight[pieceSteps];
    float lastLeft[pieceFrames], lastRight[pieceFrames];
    OverdriveState l (left), r (right);

    for (int first = 0; first < n; first += pieceFrames)
    {
        // The last piece may be short: n = 70 runs pieces of 32, 32 and 6 frames. n ≤ 0 runs none
        // and only stores the state back.
        const int frames = std::min (pieceFrames, n - first);
        const int steps = frames * oversampling;
        float* xLeft = leftSamples + first;
        float* xRight = rightSamples + first;

        for (int frame = 0; frame < frames; ++frame)
        {
            // Both steps are taken before takeInput. Each channel's eight tone steps run in
            // processOverdrive's order, so its gain smoother sees the same sequence.
            const float stepLeft = l.stepTo (xLeft[frame]), stepRight = r.stepTo (xRight[frame]);
            for (int k = 1; k <= oversampling; ++k)
            {
                toneLeft[frame * oversampling + k - 1] = l.tone (k, stepLeft);
                toneRight[frame * oversampling + k - 1] = r.tone (k, stepRight);
            }
            l.takeInput (xLeft[frame]);
            r.takeInput (xRight[frame]);
        }

        clipCurveRun (l.clipTable, toneLeft, steps);
        clipCurveRun (r.clipTable, toneRight, steps);

        for (int frame = 0; frame < frames; ++frame)
        {
            for (int k = 0; k < oversampling; ++k)
            {
                lastLeft[frame] = l.outputFilter.process (toneLeft[frame * oversampling + k]);
                lastRight[frame] = r.outputFilter.process (toneRight[frame * oversampling + k]);
            }
        }

        // Gain and mix are separate smoothers, so running a piece's gain steps before its mix
        // steps leaves each with the same sequence as processOverdrive.
        for (int frame = 0; frame < frames; ++frame)
        {
            xLeft[frame] = l.mixWith (xLeft[frame], lastLeft[frame]);
            xRight[frame] = r.mixWith (xRight[frame], lastRight[frame]);
        }
    }

    l.storeIn (left);
    r.storeIn (right);
}

void ZDistortion::processConvolution (float& sample) noexcept
{
    // A sample that is not finite enters as silence: it would otherwise fill the convolver for the response's length.
    float x = std::isfinite (sample) ? sample : 0.0f;
    x *= convolutionInputGain;
    convolver.process (&x, &x, 1);
    sample = x * convolutionOutputGain;
}

void ZDistortion::processConvolutionRun (float* samples, int n) noexcept
{
    for (int k = 0; k < n; ++k)
        samples[k] = (std::isfinite (samples[k]) ? samples[k] : 0.0f) * convolutionInputGain;
    convolver.processAsSingleSamples (samples, samples, static_cast<std::size_t> (n));
    for (int k = 0; k < n; ++k)
        samples[k] *= convolutionOutputGain;
}

void ZDistortion::loadImpulseResponse()
{
    std::copy_n (BuiltInImpulseResponse::data(), BuiltInImpulseResponse::length, impulseResponse.get());
    convolver.init (impulseResponse.get(), BuiltInImpulseResponse::length);
}

void ZDistortion::prepareOutputFilter()
{
    // At 44100 Hz this is a low-pass for 22050 Hz at 352800 Hz.
    outputFilter.design (sampleRate * 0.5f, static_cast<float> (oversampling) * sampleRate);
    resetToneHistory();
}

void ZDistortion::resetToneHistory() noexcept
{
    toneX1 = toneX2 = toneY1 = toneY2 = 0.0f;
}
