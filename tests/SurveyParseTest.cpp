// Point files large enough to be read in parallel parts: the same numbers, bit for bit, as each
// field read on its own (and as a correctly rounded conversion), in the file's order, whatever
// the separators and line ends; and a wrong line anywhere named by its number in the file.

#include "survey/SurveyReader.h"
#include "survey/SurveyText.h"

#include "platform/Failure.h"

#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Numbers that try a conversion: signs, no digits before or after the point, exponents,
// more digits than a double holds, halfway cases, subnormals, zeros of either sign.
const char* const kTricky[] = {
    "0",
    "-0.0",
    "+1.5",
    ".5",
    "5.",
    "1E3",
    "-1.0e-5",
    "00012.5000",
    "0.1",
    "0.30000000000000004",
    "12345.678901234567890123",
    "99999999.99999999",
    "-35000.123",
    "-99999999.999999995",
    "4.9406564584124654e-324",
    "2.2250738585072011e-308",
    "1e-400",
    "-1e-400",
    "0.000000000000000000000000000001",
    "2.00000000000000011102230246251565404236316680908203125",
    "2.00000000000000011102230246251565404236316680908203124",
    "7.0e+07",
};
constexpr size_t kCount = sizeof kTricky / sizeof kTricky[0];

// A field as the reader takes it on its own, and as a correctly rounded conversion gives it
// (the two agree but below the smallest normal double, which the reader takes as is).
double Reference(const char* text) {
    double v = 0.0;
    EXPECT_EQ(ParseSurveyNumber(text, true, v), TSurveyNumber::Ok) << text;
    const double c = std::strtod(text, nullptr); // "C" locale: a point is the decimal point
    if (std::fabs(c) >= 2.2250738585072014e-308 || c == 0.0) {
        EXPECT_EQ(std::memcmp(&v, &c, sizeof v), 0) << text;
    }
    return v;
}

bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Lines of three of the numbers each, with every kind of separator and line end, some blank
// lines and a name column now and then: some 6 MB, so that it is read in parts.
std::string BigFile(std::vector<std::array<const char*, 3>>& expected) {
    const char* const seps[] = {",", "\t", "  ", " , "};
    const char* const ends[] = {"\n", "\r\n", "\r", "\n\n"};
    std::string text = "X,Y,Z\n";
    for (size_t k = 0; text.size() < (6u << 20); ++k) {
        const std::array<const char*, 3> f{kTricky[k % kCount], kTricky[(k / 3 + 5) % kCount],
                                           kTricky[(k * 7 + 1) % kCount]};
        const char* sep = seps[k % 4];
        if (k % 5 == 0)
            text += std::string("P") + std::to_string(k) + sep;
        if (k % 11 == 0)
            text += std::string("\"") + f[0] + "\"" + sep + f[1] + sep + f[2];
        else
            text += std::string(f[0]) + sep + f[1] + sep + f[2];
        text += ends[k % 4];
        expected.push_back(f);
    }
    return text;
}

TEST(SurveyParse, LargeFilesGiveTheSameBitsInOrder) {
    std::setlocale(LC_NUMERIC, "C");
    std::vector<std::array<const char*, 3>> expected;
    const std::string text = BigFile(expected);
    const TSurveyFile f = ReadPointText(text, "big.csv", TSurveyOrder::NorthEast);
    const auto& p = f.Surfaces.at(0).Points;
    ASSERT_EQ(p.size(), expected.size());
    EXPECT_EQ(f.SkippedHeadings, 1);
    for (size_t k = 0; k < p.size(); ++k) {
        ASSERT_TRUE(SameBits(p[k].N, Reference(expected[k][0])))
            << k << ": " << expected[k][0] << " read as " << p[k].N;
        ASSERT_TRUE(SameBits(p[k].E, Reference(expected[k][1]))) << k << ": " << expected[k][1];
        ASSERT_TRUE(SameBits(p[k].Z, Reference(expected[k][2]))) << k << ": " << expected[k][2];
    }
}

// A wrong line in the first part, in the last part, or in both: the first in the file is
// named, by its number in the whole file (line ends of every kind before it).
TEST(SurveyParse, TheFirstWrongLineIsNamedByItsNumber) {
    std::string text;
    const char* const ends[] = {"\n", "\r\n", "\r"};
    const int lines = 300'000;
    for (int k = 0; k < lines; ++k)
        text += "12345.678,-35000.125,10.5" + std::string(ends[k % 3]);
    // The byte where line n (from 1) starts.
    const auto lineStart = [&](int n) {
        size_t at = 0;
        for (int k = 1; k < n; ++k)
            at += 25 + std::strlen(ends[(k - 1) % 3]);
        return at;
    };
    ASSERT_GT(text.size(), 4u << 20);
    const struct {
        std::vector<int> Wrong;
        int Named;
    } cases[] = {{{7}, 7}, {{lines - 2}, lines - 2}, {{250'000, 20}, 20}, {{150'001}, 150'001}};
    for (const auto& c : cases) {
        std::string t = text;
        for (const int n : c.Wrong)
            t[lineStart(n)] = 'x';
        try {
            ReadPointText(t, "wrong.csv", TSurveyOrder::NorthEast);
            ADD_FAILURE() << "no failure for line " << c.Named;
        } catch (const EFailure& e) {
            EXPECT_NE(std::string(e.what()).find("の " + std::to_string(c.Named) + " 行目"),
                      std::string::npos)
                << e.what();
        }
    }
}

} // namespace
