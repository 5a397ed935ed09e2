// The built-in response's convolution, as the impulse stage runs it (one sample per call, per channel) and in
// blocks, reported as the counter "vsDirect": the time relative to a direct convolution with the same response,
// timed in this run on the same second of stereo audio at 48 kHz.
#include "bench/engine/PerSecondTiming.h"

#include "engine/dsp/BuiltInImpulseResponse.h"
#include "engine/dsp/fftconvolver/Convolver.h"
#include "engine/dsp/fftconvolver/ImprovConv.h"

#include <array>
#include <vector>

namespace
{
// A plain FIR over a doubled history, so that each output is one contiguous dot product.
class DirectConvolution
{
public:
    DirectConvolution()
    {
        const float* ir = BuiltInImpulseResponse::data();
        const std::size_t n = fftconvolver::significantLength (ir, BuiltInImpulseResponse::length);
        reversed.assign (ir, ir + n);
        std::reverse (reversed.begin(), reversed.end());
        history.assign (2 * n, 0.0f);
    }

    float process (float x) noexcept
    {
        const std::size_t n = reversed.size();
        pos = pos + 1 == n ? 0 : pos + 1;
        history[pos] = history[pos + n] = x;
        // history[pos + 1 .. pos + n] holds the last n inputs, oldest first.
        const float* h = history.data() + pos + 1;
        float acc = 0.0f;
        for (std::size_t j = 0; j < n; ++j)
            acc += reversed[j] * h[j];
        return acc;
    }

private:
    std::vector<float> reversed;
    std::vector<float> history;
    std::size_t pos = 0;
};

double directSeconds()
{
    static const double seconds = []
    {
        std::array<DirectConvolution, 2> direct;
        return perSecond::bestOf (5, [&direct] (float& l, float& r)
        {
            l = direct[0].process (l);
            r = direct[1].process (r);
        });
    }();
    return seconds;
}

struct TwoChannels
{
    TwoChannels()
    {
        for (auto& c : channels)
            c.init (BuiltInImpulseResponse::data(), BuiltInImpulseResponse::length);
    }

    std::array<fftconvolver::ImprovConv, 2> channels;
};
} // namespace

static void directConvolution (benchmark::State& state)
{
    std::array<DirectConvolution, 2> direct;
    perSecond::measureAgainst (state, "vsDirect", directSeconds(), [&direct] (float& l, float& r)
    {
        l = direct[0].process (l);
        r = direct[1].process (r);
    });
}
BENCHMARK (directConvolution)->UseManualTime()->Unit (benchmark::kMillisecond);

static void twoStageOneSamplePerCall (benchmark::State& state)
{
    TwoChannels conv;
    perSecond::measureAgainst (state, "vsDirect", directSeconds(), [&conv] (float& l, float& r)
    {
        conv.channels[0].process (&l, &l, 1);
        conv.channels[1].process (&r, &r, 1);
    });
}
BENCHMARK (twoStageOneSamplePerCall)->UseManualTime()->Unit (benchmark::kMillisecond);

// The same work in blocks of 128 frames: what the scheme costs when it is not called per sample.
static void twoStageBlocksOf128 (benchmark::State& state)
{
    TwoChannels conv;
    std::array<std::array<float, 128>, 2> blocks {};
    std::size_t fill = 0;
    perSecond::measureAgainst (state, "vsDirect", directSeconds(), [&] (float& l, float& r)
    {
        blocks[0][fill] = l;
        blocks[1][fill] = r;
        if (++fill == 128)
        {
            conv.channels[0].process (blocks[0].data(), blocks[0].data(), 128);
            conv.channels[1].process (blocks[1].data(), blocks[1].data(), 128);
            fill = 0;
        }
        l = blocks[0][fill];
        r = blocks[1][fill];
    });
}
BENCHMARK (twoStageBlocksOf128)->UseManualTime()->Unit (benchmark::kMillisecond);
