#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/ReferenceRenderCases.h"

extern const unsigned char tansyReferenceRenders[];
extern const std::size_t tansyReferenceRendersSize;

// The reference frames were rendered by an earlier build of the engine, before its render loops were reworked for
// speed. The streaming cases were rendered there in real time with the worker waited for before every block (each
// stream block was filled before it was read, and the plain streaming case matched the memory render exactly); here
// they render offline, which is exact by construction.
namespace
{
const std::map<std::string, std::vector<float>>& referenceRows()
{
    static const auto rows = [] {
        std::map<std::string, std::vector<float>> table;
        std::istringstream text (std::string (reinterpret_cast<const char*> (tansyReferenceRenders), tansyReferenceRendersSize));
        for (std::string line; std::getline (text, line);)
        {
            if (line.empty() || line[0] == '#')
                continue;
            std::istringstream fields (line);
            std::string name;
            fields >> name;
            auto& values = table[name];
            for (float v; fields >> v;)
                values.push_back (v);
        }
        return table;
    }();
    return rows;
}

class ReferenceRenders : public testing::TestWithParam<ReferenceRenderCase> {};
} // namespace

void PrintTo (const ReferenceRenderCase& c, std::ostream* out) { *out << c.name; }

TEST_P (ReferenceRenders, MatchesTheReferenceFrames)
{
    const auto& c = GetParam();
    const auto found = referenceRows().find (c.name);
    ASSERT_NE (found, referenceRows().end()) << "no reference for " << c.name;
    const auto& expected = found->second;
    ASSERT_EQ (expected.size(), 2u * static_cast<std::size_t> (ReferenceRender::keptFrames));
    ASSERT_GT (*std::max_element (expected.begin(), expected.end()), 0.05f) << "the reference is not silent";

    const auto actual = renderReferenceCase (c);
    ASSERT_EQ (actual.size(), expected.size()) << "the instrument did not load";

    int mismatches = 0;
    for (std::size_t k = 0; k < expected.size() && mismatches < 8; ++k)
    {
        const auto frame = static_cast<int> (k / 2);
        const int window = ReferenceRender::windowStarts[frame / ReferenceRender::windowFrames];
        if (std::fabs (actual[k] - expected[k]) > 1.0e-6f)
        {
            ++mismatches;
            ADD_FAILURE() << c.name << ": frame " << window + frame % ReferenceRender::windowFrames << (k % 2 == 0 ? " left " : " right ")
                          << actual[k] << ", reference " << expected[k];
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, ReferenceRenders, testing::ValuesIn (referenceRenderCases()),
                          [] (const testing::TestParamInfo<ReferenceRenderCase>& param) { return param.param.name; });
