/*
 * Checks fftconvolver's Convolver and ImprovConv against a double-precision direct convolution. A
 * decaying random response is convolved with noise, fed in several patterns of call lengths, both
 * into a separate buffer and in place. Parameterised tables sweep block sizes and response lengths
 * around partition and stage boundaries and assert the resulting segment counts. Standalone tests
 * cover refusing block size 0, dropping samples below 0.000001, reset and re-init mid-stream, and
 * recovery from NaN or infinite input.
 */
#include "engine/dsp/fftconvolver/Convolver.h"
#include "engine/dsp/fftconvolver/ImprovConv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{
std::vector<float> noise (std::size_t n, unsigned seed)
{
    // A fixed seed makes each input repeatable, uniform in [−1, 1).
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> x (n);
    for (auto& v : x)
        v = uniform (rng);
    return x;
}

// A decaying random response, like a room or a cabinet, so that late partitions are small but not negligible.
std::vector<float> response (std::size_t n)
{
    // Seeding from the length plus 17 gives each length its own repeatable response. The envelope
    // exp(−i/6000) falls to about 0.37 at sample 6000.
    auto h = noise (n, static_cast<unsigned> (n) + 17u);
    for (std::size_t i = 0; i < n; ++i)
        h[i] *= std::exp (-static_cast<float> (i) / 6000.0f);
    return h;
}

// Computes y[t] = Σ h[j]·x[t−j] in double, over j < min(h.size(), t+1). The output is cut to the
// input's length, so the convolution tail past the last input sample is never compared.
std::vector<double> directConvolution (const std::vector<float>& x, const std::vector<float>& h)
{
    std::vector<double> y (x.size(), 0.0);
    for (std::size_t t = 0; t < x.size(); ++t)
    {
        double acc = 0;
        const std::size_t taps = std::min (h.size(), t + 1);
        for (std::size_t j = 0; j < taps; ++j)
            acc += static_cast<double> (h[j]) * static_cast<double> (x[t - j]);
        y[t] = acc;
    }
    return y;
}

const std::vector<double>& cachedReference (const std::vector<float>& x, const std::vector<float>& h)
{
    // Keyed only by the two sizes, which is valid only while every (input length, response length)
    // pair always comes from the same noise seed and response. The test below that zeroes samples
    // calls directConvolution directly. References stay valid because map nodes never move.
    static std::map<std::pair<std::size_t, std::size_t>, std::vector<double>> cache;
    const auto key = std::make_pair (x.size(), h.size());
    auto it = cache.find (key);
    if (it == cache.end())
        it = cache.emplace (key, directConvolution (x, h)).first;
    return it->second;
}

enum class Calls { ones, block128, prime37, random1To600, large5000, sweep1To257 };

const char* callsName (Calls c)
{
    // The order must match the Calls enumerators, since the enum value indexes this array.
    static const char* const names[] = { "Ones", "Block128", "Prime37", "Random1To600", "Large5000", "Sweep1To257" };
    return names[static_cast<int> (c)];
}

std::vector<std::size_t> callLengths (Calls pattern, std::size_t total)
{
    std::vector<std::size_t> lengths;
    // A fixed seed makes the random pattern identical on every run and for both passes of a test.
    std::mt19937 rng (1234u);
    std::uniform_int_distribution<std::size_t> random (1, 600);
    std::size_t done = 0;
    while (done < total)
    {
        std::size_t n = 1;
        switch (pattern)
        {
            case Calls::ones:         n = 1; break;
            case Calls::block128:     n = 128; break;
            case Calls::prime37:      n = 37; break;
            case Calls::random1To600: n = random (rng); break;
            case Calls::large5000:    n = 5000; break;
            // Every length from 1 to two blocks and a sample, starting at ever different block phases.
            case Calls::sweep1To257:  n = lengths.size() % 257 + 1; break;
        }
        // The last call is clipped so the lengths sum exactly to total.
        n = std::min (n, total - done);
        lengths.push_back (n);
        done += n;
    }
    return lengths;
}

// Runs process over x in the given call lengths; in place when asked.
template <typename Engine>
std::vector<float> runInCalls (Engine& engine, const std::vector<float>& x, Calls pattern, bool inPlace)
{
    // Prefilling with 7.0 exposes any sample process leaves unwritten; in place, y starts as a
    // copy of x and input and output pointers coincide.
    std::vector<float> y (x.size(), 7.0f);
    if (inPlace)
        y = x;

    std::size_t pos = 0;
    for (const auto n : callLengths (pattern, x.size()))
    {
        engine.process (inPlace ? y.data() + pos : x.data() + pos, y.data() + pos, n);
        pos += n;
    }
    return y;
}

void expectMatchesReference (const std::vector<float>& y, const std::vector<double>& reference, const std::vector<float>& h)
{
    double absSum = 0;
    for (const float v : h)
        absSum += std::abs (v);

    // Single-precision spectra: the error scales with the response's total magnitude.
    const double tolerance = 2e-6 * std::max (absSum, 1.0);
    double worst = 0;
    std::size_t worstAt = 0;
    for (std::size_t t = 0; t < y.size(); ++t)
    {
        const double err = std::abs (static_cast<double> (y[t]) - reference[t]);
        // Written as !(err <= worst) so a NaN error also becomes the worst, making the EXPECT_LE
        // below fail.
        if (! (err <= worst))
        {
            worst = err;
            worstAt = t;
        }
    }
    EXPECT_LE (worst, tolerance) << "worst error at output sample " << worstAt;
}

//==============================================================================
struct ConvolverCase
{
    std::size_t blockSize;
    std::size_t irLength;
    Calls calls;
};

// Lets googletest print a failing parameter in words.
void PrintTo (const ConvolverCase& c, std::ostream* os)
{
    *os << "block " << c.blockSize << ", response " << c.irLength << ", calls " << callsName (c.calls);
}

class ConvolverAgainstDirect : public ::testing::TestWithParam<ConvolverCase> {};

TEST_P (ConvolverAgainstDirect, MatchesDirectConvolutionAcrossPartitions)
{
    const auto [blockSize, irLength, calls] = GetParam();
    const auto h = response (irLength);
    const auto x = noise (6000, 99u);
    const auto& reference = cachedReference (x, h);

    fftconvolver::Convolver convolver;
    ASSERT_TRUE (convolver.init (blockSize, h.data(), h.size()));

    // The convolver is expected to round the block size up to a power of two: 100 becomes 128, and
    // 1 stays 1.
    std::size_t expectedBlock = 1;
    while (expectedBlock < blockSize)
        expectedBlock *= 2;
    EXPECT_EQ (convolver.getBlockSize(), expectedBlock);
    // One segment per started block of the response: 1000 samples at 128 give 8, and 129 gives 2.
    EXPECT_EQ (convolver.getSegmentCount(), (irLength + expectedBlock - 1) / expectedBlock);

    const auto separate = runInCalls (convolver, x, calls, false);
    expectMatchesReference (separate, reference, h);

    // The same response again after init, in place: the state starts over and the output is identical.
    ASSERT_TRUE (convolver.init (blockSize, h.data(), h.size()));
    const auto inPlace = runInCalls (convolver, x, calls, true);
    EXPECT_EQ (inPlace, separate);
}

std::vector<ConvolverCase> convolverCases()
{
    std::vector<ConvolverCase> cases;
    // 4 block sizes × 6 lengths × 5 patterns give 120 cases; lengths 127, 128 and 129 straddle one
    // 128-sample partition.
    for (const std::size_t block : { 1u, 100u, 128u, 1024u })
        for (const std::size_t length : { 1u, 127u, 128u, 129u, 1000u, 2500u })
            for (const auto calls : { Calls::ones, Calls::prime37, Calls::random1To600, Calls::large5000, Calls::sweep1To257 })
                cases.push_back ({ block, length, calls });
    return cases;
}

std::string convolverCaseName (const ::testing::TestParamInfo<ConvolverCase>& info)
{
    return "Block" + std::to_string (info.param.blockSize) + "_Ir" + std::to_string (info.param.irLength) + "_"
         + callsName (info.param.calls);
}

INSTANTIATE_TEST_SUITE_P (Table, ConvolverAgainstDirect, ::testing::ValuesIn (convolverCases()), convolverCaseName);

//==============================================================================
struct TwoStageCase
{
    std::size_t irLength;
    Calls calls;
};

void PrintTo (const TwoStageCase& c, std::ostream* os)
{
    *os << "response " << c.irLength << ", calls " << callsName (c.calls);
}

class ImprovConvAgainstDirect : public ::testing::TestWithParam<TwoStageCase> {};

TEST_P (ImprovConvAgainstDirect, MatchesDirectConvolutionAcrossStages)
{
    const auto [irLength, calls] = GetParam();
    const auto h = response (irLength);
    // Six full 4096-sample blocks plus 333 samples drive the tail stages through several complete
    // blocks and a partial one.
    const auto x = noise (6 * 4096 + 333, 7u);
    const auto& reference = cachedReference (x, h);

    fftconvolver::ImprovConv convolver;
    ASSERT_TRUE (convolver.init (h.data(), h.size()));

    // The expected layout is a head of 128-sample segments over the first 4096 samples, a first
    // tail of 128-sample segments over the next 4096, and a late tail of 4096-sample segments. For
    // 13000 samples that gives 32, 32 and ceil(4808/4096) = 2; for 4274 it gives 32, ceil(178/128)
    // = 2 and 0.
    EXPECT_EQ (convolver.getHead().getSegmentCount(), (std::min<std::size_t> (irLength, 4096) + 127) / 128);
    EXPECT_EQ (convolver.getFirstTail().getSegmentCount(),
               irLength > 4096 ? (std::min<std::size_t> (irLength - 4096, 4096) + 127) / 128 : 0u);
    EXPECT_EQ (convolver.getLateTail().getSegmentCount(), irLength > 8192 ? (irLength - 8192 + 4095) / 4096 : 0u);
    EXPECT_EQ (convolver.getTailInputSize(), irLength > 4096 ? 4096u : 0u);

    const auto separate = runInCalls (convolver, x, calls, false);
    expectMatchesReference (separate, reference, h);

    ASSERT_TRUE (convolver.init (h.data(), h.size()));
    const auto inPlace = runInCalls (convolver, x, calls, true);
    EXPECT_EQ (inPlace, separate);
}

std::vector<TwoStageCase> twoStageCases()
{
    std::vector<TwoStageCase> cases;
    // 10 lengths × 6 patterns give 60 cases, with lengths just around 4096 and 8192 where the
    // stages begin.
    for (const std::size_t length : { 1u, 127u, 4095u, 4096u, 4097u, 4274u, 8191u, 8192u, 8193u, 13000u })
        for (const auto calls : { Calls::ones, Calls::block128, Calls::prime37, Calls::random1To600, Calls::large5000,
                                  Calls::sweep1To257 })
            cases.push_back ({ length, calls });
    return cases;
}

std::string twoStageCaseName (const ::testing::TestParamInfo<TwoStageCase>& info)
{
    return "Ir" + std::to_string (info.param.irLength) + "_" + callsName (info.param.calls);
}

INSTANTIATE_TEST_SUITE_P (Table, ImprovConvAgainstDirect, ::testing::ValuesIn (twoStageCases()), twoStageCaseName);

//==============================================================================
TEST (Convolver, BlockSizeZeroIsRefused)
{
    const float h[] = { 1.0f, 0.5f };
    fftconvolver::Convolver convolver;
    // A zero block size makes init fail and leaves no segments.
    EXPECT_FALSE (convolver.init (0, h, 2));
    EXPECT_EQ (convolver.getSegmentCount(), 0u);
}

// A response with nothing at or above 0.000001 builds nothing and outputs silence; trailing samples below that
// level are dropped without changing the output.
TEST (Convolver, InsignificantSamplesAreDropped)
{
    // Every sample is 0.9e-6, below the 0.000001 cutoff, so the response counts as empty.
    const std::vector<float> silentIr (300, 0.9e-6f);
    const auto x = noise (1000, 3u);

    fftconvolver::Convolver plain;
    fftconvolver::ImprovConv twoStage;
    ASSERT_TRUE (plain.init (64, silentIr.data(), silentIr.size()));
    ASSERT_TRUE (twoStage.init (silentIr.data(), silentIr.size()));
    EXPECT_EQ (plain.getSegmentCount(), 0u);
    EXPECT_EQ (twoStage.getHead().getSegmentCount(), 0u);

    // Prefilling with 5.0 proves process overwrites the output with zeros instead of leaving it.
    std::vector<float> y1 (x.size(), 5.0f), y2 (x.size(), 5.0f);
    plain.process (x.data(), y1.data(), x.size());
    twoStage.process (x.data(), y2.data(), x.size());
    EXPECT_TRUE (std::all_of (y1.begin(), y1.end(), [] (float v) { return v == 0.0f; }));
    EXPECT_TRUE (std::all_of (y2.begin(), y2.end(), [] (float v) { return v == 0.0f; }));

    auto h = response (4090);
    auto padded = h;
    // After the 200 padding samples are trimmed, the response is back to 4090 samples and fits the
    // head, so no tail input is needed.
    padded.insert (padded.end(), 200, -0.5e-6f);

    fftconvolver::ImprovConv trimmed, untrimmed;
    ASSERT_TRUE (trimmed.init (h.data(), h.size()));
    ASSERT_TRUE (untrimmed.init (padded.data(), padded.size()));
    EXPECT_EQ (untrimmed.getTailInputSize(), 0u);

    std::vector<float> a (x.size()), b (x.size());
    trimmed.process (x.data(), a.data(), x.size());
    untrimmed.process (x.data(), b.data(), x.size());
    // Exact equality shows that trimming changes nothing in the output.
    EXPECT_EQ (a, b);
}

// reset empties both classes; a fresh init afterwards starts from silence, not from the old state.
TEST (Convolver, ResetEmptiesAndReinitStartsClean)
{
    // 9000 samples exceed 8192, so all three stages hold segments.
    const auto h = response (9000);
    const auto x = noise (10000, 5u);

    fftconvolver::ImprovConv fresh, reused;
    fresh.init (h.data(), h.size());
    reused.init (h.data(), h.size());

    std::vector<float> scratch (x.size());
    // 5555 samples stop the tail stages partway through a 4096-sample block.
    reused.process (x.data(), scratch.data(), 5555);
    reused.reset();
    EXPECT_EQ (reused.getHead().getSegmentCount(), 0u);
    EXPECT_EQ (reused.getTailInputSize(), 0u);

    std::vector<float> silence (100, 1.0f);
    reused.process (x.data(), silence.data(), silence.size());
    EXPECT_TRUE (std::all_of (silence.begin(), silence.end(), [] (float v) { return v == 0.0f; }));

    reused.init (h.data(), h.size());
    std::vector<float> a (x.size()), b (x.size());
    fresh.process (x.data(), a.data(), x.size());
    reused.process (x.data(), b.data(), x.size());
    EXPECT_EQ (a, b);

    fftconvolver::Convolver plain;
    // Only the first 1000 samples of the response are used.
    plain.init (128, h.data(), 1000);
    plain.process (x.data(), scratch.data(), 300);
    plain.reset();
    // After reset, the block size reads 0.
    EXPECT_EQ (plain.getBlockSize(), 0u);
    plain.process (x.data(), silence.data(), silence.size());
    EXPECT_TRUE (std::all_of (silence.begin(), silence.end(), [] (float v) { return v == 0.0f; }));
}

// Stopped at any point of a block, in whole or partial blocks, a convolver set up again runs as a fresh one.
TEST (Convolver, InitMidBlockStartsClean)
{
    const auto h = response (9000);
    const auto x = noise (9000, 11u);

    struct Interruption
    {
        std::size_t samples;
        Calls calls;
    };
    // The stopping points fall inside the first 128-sample block, just past it, past the first
    // 4096 samples in calls of 37, and within a single 300-sample call.
    const Interruption interruptions[] = { { 1, Calls::ones }, { 51, Calls::ones }, { 127, Calls::ones },
                                           { 129, Calls::ones }, { 4097, Calls::prime37 }, { 300, Calls::large5000 } };

    fftconvolver::ImprovConv fresh;
    fresh.init (h.data(), h.size());
    const auto expected = runInCalls (fresh, x, Calls::ones, false);

    for (const auto& interruption : interruptions)
    {
        SCOPED_TRACE ("stopped after " + std::to_string (interruption.samples) + " samples in calls of "
                      + callsName (interruption.calls));
        fftconvolver::ImprovConv reused;
        reused.init (h.data(), h.size());
        const std::vector<float> start (x.begin(), x.begin() + static_cast<std::ptrdiff_t> (interruption.samples));
        const auto before = runInCalls (reused, start, interruption.calls, false);
        // A non-zero last output shows the convolver had built up state before it is set up again.
        ASSERT_NE (before.back(), 0.0f);

        reused.init (h.data(), h.size());
        EXPECT_EQ (runInCalls (reused, x, Calls::ones, false), expected);
    }
}

// An upstream NaN or infinity fills the output for at most the response's length plus the blocks in flight, then
// the convolution carries on as if the bad samples had been zeros.
TEST (Convolver, RecoversAfterNonFiniteInput)
{
    const auto h = response (9000);
    auto x = noise (30000, 8u);
    // One NaN and one infinity are placed at samples 1000 and 1001.
    x[1000] = std::numeric_limits<float>::quiet_NaN();
    x[1001] = std::numeric_limits<float>::infinity();

    auto cleaned = x;
    cleaned[1000] = cleaned[1001] = 0.0f;
    const auto reference = directConvolution (cleaned, h);

    fftconvolver::ImprovConv convolver;
    convolver.init (h.data(), h.size());
    const auto y = runInCalls (convolver, x, Calls::ones, true);

    // 1001 + 9000 + 2 × 4096 + 128 = 18321: the last bad sample plus the response length, two tail
    // blocks and one head block still in flight. Only output after that point is compared with the
    // cleaned reference.
    const std::size_t settled = 1001 + 9000 + 2 * 4096 + 128;
    const std::vector<float> tail (y.begin() + static_cast<std::ptrdiff_t> (settled), y.end());
    const std::vector<double> tailReference (reference.begin() + static_cast<std::ptrdiff_t> (settled), reference.end());
    expectMatchesReference (tail, tailReference, h);
}

} // namespace
