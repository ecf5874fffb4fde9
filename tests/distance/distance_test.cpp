#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <regex>
#include <string>

#include "distance/distance.h"

namespace {

constexpr int32_t kInt32Min = INT32_MIN;
constexpr int32_t kInt32Max = INT32_MAX;

int32_t kyori(int32_t x, int32_t y) {
    const int32_t args[2] = {x, y};
    return GetKyori(args);
}

// A root found another way than the plug-in's: a floating-point estimate,
// corrected until r * r <= n < (r + 1) * (r + 1) holds.  n <= 2^63 keeps
// (r + 1)^2 inside 64 bits.
uint64_t reference_isqrt(uint64_t n) {
    uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<long double>(n)));
    while (r * r > n) --r;
    while ((r + 1) * (r + 1) <= n) ++r;
    return r;
}

int32_t reference_length(int32_t x, int32_t y) {
    const int64_t wx = x;
    const int64_t wy = y;
    const uint64_t root = reference_isqrt(static_cast<uint64_t>(wx * wx) + static_cast<uint64_t>(wy * wy));
    return root > static_cast<uint64_t>(kInt32Max) ? kInt32Max : static_cast<int32_t>(root);
}

// The original command's arithmetic, exact while the sum of squares fits in
// a signed 32-bit integer.
int32_t original_length(int32_t x, int32_t y) {
    const int32_t sum = x * x + y * y;
    return static_cast<int32_t>(std::sqrt(static_cast<double>(sum)));
}

struct KyoriCase {
    int32_t x;
    int32_t y;
    int32_t expected;
};

TEST(GetKyori, KnownLengths) {
    const KyoriCase cases[] = {
        {3, 4, 5},
        {-3, 4, 5},
        {3, -4, 5},
        {0, 0, 0},
        {1, 1, 1},
        {-1, -1, 1},
        {5, 5, 7},  // 7.07 truncated
        {46340, 0, 46340},
        {0, -46340, 46340},
        {32767, 32767, 46339},  // sum 2147352578
        // Sums beyond 2^31 - 1, where 32-bit arithmetic would wrap.
        {30000, 40000, 50000},
        {46341, 0, 46341},
        {100000, 0, 100000},
        {65536, 3, 65536},
        {1200000000, -1600000000, 2000000000},
        {kInt32Max, 0, kInt32Max},
        {1518500249, 1518500250, kInt32Max},  // the longest length that still fits
        // The sum is (r + 1)^2 - 1 with r = 2147352578, which a double rounds
        // up to the next square.
        {2147352578, 65534, 2147352578},
        // Lengths beyond the result's range saturate.
        {1518500250, 1518500250, kInt32Max},
        {kInt32Min, 0, kInt32Max},
        {0, kInt32Min, kInt32Max},
        {kInt32Max, kInt32Max, kInt32Max},
        {kInt32Min, kInt32Min, kInt32Max},
    };
    for (const KyoriCase &c : cases) {
        EXPECT_EQ(kyori(c.x, c.y), c.expected) << "x=" << c.x << " y=" << c.y;
    }
}

// Wherever the sum of squares fits in 31 bits, the mended command gives the
// original result.  Every x with a grid of y covers every row of the disc,
// each point in one of the four sign combinations in turn; the tests below
// cover the squares themselves.
#ifdef MORVANE_DOCS_DIR
// The reference's table of calls shows what the command returns.
TEST(GetKyori, CallsInTheReferenceGiveTheResultsShown) {
    std::ifstream page(MORVANE_DOCS_DIR "/commands.md");
    ASSERT_TRUE(page) << MORVANE_DOCS_DIR "/commands.md";
    static const std::regex row(R"(^\| `GetKyori (-?\d+), (-?\d+)` \| (\d+)\b.*)");
    int rows = 0;
    for (std::string line; std::getline(page, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, row)) continue;
        ++rows;
        const int32_t x = static_cast<int32_t>(std::stoll(m[1]));
        const int32_t y = static_cast<int32_t>(std::stoll(m[2]));
        EXPECT_EQ(kyori(x, y), std::stoll(m[3])) << line;
    }
    EXPECT_GT(rows, 0) << "no GetKyori calls found in the table of commands.md";
}
#endif

TEST(GetKyori, MatchesOriginalArithmeticWhileTheSumFits) {
    constexpr int64_t kLimit = kInt32Max;
    constexpr int32_t kSigns[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    int failures = 0;
    unsigned turn = 0;
    for (int32_t x = 0; x <= 46340 && failures < 10; ++x) {
        for (int32_t y = x % 127; int64_t{x} * x + int64_t{y} * y <= kLimit; y += 127) {
            const int32_t sx = kSigns[turn % 4][0] * x;
            const int32_t sy = kSigns[turn % 4][1] * y;
            ++turn;
            const int32_t expected = original_length(x, y);
            const int32_t got = kyori(sx, sy);
            if (got != expected) {
                ADD_FAILURE() << "x=" << sx << " y=" << sy << " got " << got << " expected " << expected;
                if (++failures >= 10) break;
            }
        }
    }
}

// Sums that are a square or one below it are where a root goes wrong.
// (3k, 4k) has length 5k exactly; (2m^2, 2m) has the sum (2m^2 + 1)^2 - 1.
TEST(GetKyori, SquaresAndJustBelowSquares) {
    int failures = 0;
    for (int32_t m = 1; m <= 32767 && failures < 10; ++m) {
        const int32_t x = 2 * m * m;
        if (kyori(x, 2 * m) != x || kyori(-2 * m, -x) != x) {
            ADD_FAILURE() << "m=" << m;
            ++failures;
        }
    }
    for (int32_t k = 0; k <= 429496729 && failures < 20; k += (k < 100000 ? 1 : 9973)) {
        if (kyori(3 * k, -4 * k) != 5 * k || kyori(3 * k + 1, 4 * k) != (k == 0 ? 1 : 5 * k)) {
            ADD_FAILURE() << "k=" << k;
            ++failures;
        }
    }
}

// A lattice over the whole argument range, against the reference root.
TEST(GetKyori, LatticeOverTheWholeRange) {
    constexpr int64_t kStep = 4194301;  // prime, so the lattice hits varied residues
    int failures = 0;
    for (int64_t x = kInt32Min; x <= kInt32Max && failures < 10; x += kStep) {
        for (int64_t y = kInt32Min + 17; y <= kInt32Max; y += kStep) {
            const auto ix = static_cast<int32_t>(x);
            const auto iy = static_cast<int32_t>(y);
            if (kyori(ix, iy) != reference_length(ix, iy)) {
                ADD_FAILURE() << "x=" << ix << " y=" << iy;
                if (++failures >= 10) break;
            }
        }
    }
}

TEST(IntegerSquareRoot, AroundEverySquare) {
    // Every root up to 2^20, then a stride up to the largest root a length
    // can have (that of 2^63), and the very last 64-bit square.
    int failures = 0;
    auto check = [&failures](uint64_t r) {
        const uint64_t square = r * r;
        const bool ok = quenrith::isqrt64(square) == r && (r == 0 || quenrith::isqrt64(square - 1) == r - 1) &&
                        quenrith::isqrt64(square + 2 * r) == r;  // (r + 1)^2 - 1
        if (!ok) {
            ADD_FAILURE() << "r=" << r;
            ++failures;
        }
    };
    for (uint64_t r = 0; r <= (uint64_t{1} << 20) && failures < 10; ++r) check(r);
    for (uint64_t r = (uint64_t{1} << 20); r <= 3037000499u && failures < 20; r += 65521) check(r);
    check(3037000499u);
    check(4294967295u);
    EXPECT_EQ(quenrith::isqrt64(uint64_t{1} << 63), 3037000499u);
    EXPECT_EQ(quenrith::isqrt64(UINT64_MAX), 4294967295u);
}

TEST(QuenrithTable, OneRowThenNullRow) {
    const CommandEntry *table = InquireFunction();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table, InquireFunction());
    ASSERT_NE(table[0].name, nullptr);
    EXPECT_STREQ(table[0].name, "GetKyori");
    EXPECT_EQ(table[0].function, &GetKyori);
    EXPECT_EQ(table[1].name, nullptr);
    EXPECT_EQ(table[1].function, nullptr);
}

}  // namespace
