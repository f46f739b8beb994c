// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "base/random.h"
#include "base/random_testing.h"

namespace {

// Pins the exact numbers the generator gives for chosen seeds. Its state outlives a call, so each
// test first seeds it or forgets the seed, and successive draws continue one sequence.
std::vector<int> draw(int count) {
    std::vector<int> numbers;
    for (int i = 0; i < count; ++i) numbers.push_back(random_next());
    return numbers;
}

TEST(Random, UnseededGeneratorSeedsItselfWith4357) {
    // An earlier test in the same process may have seeded the generator, which would hide the
    // self-seeding.
    random_forget_seed();
    EXPECT_EQ(draw(5), (std::vector<int>{24945, 26211, 12286, 20665, 25245}));
    random_seed(4357);
    EXPECT_EQ(draw(5), (std::vector<int>{24945, 26211, 12286, 20665, 25245}));
}

TEST(Random, SeedZeroStartsTheStateAtOne) {
    random_seed(0);
    EXPECT_EQ(draw(5), (std::vector<int>{2182, 22266, 28335, 2168, 8252}));
}

TEST(Random, SeedThatWrapsToZeroGivesOnlyZeros) {
    random_seed(4294967295u);
    // Adding one to 4294967295 wraps to 0 in 32 bits. 1300 draws pass two full blocks of 624
    // (1248), so regeneration is shown to keep the zeros.
    for (int number : draw(1300)) ASSERT_EQ(number, 0);
}

TEST(Random, RegeneratesAfter624AndStaysInRange) {
    random_seed(12345);
    std::vector<int> first = draw(624);
    std::vector<int> second = draw(624);
    EXPECT_NE(first, second);
    for (int number : first) ASSERT_LE(number, 32767);
    for (int number : second) ASSERT_GE(number, 0);
    // Seeding again replays the same sequence across the regeneration.
    random_seed(12345);
    EXPECT_EQ(draw(624), first);
    EXPECT_EQ(draw(624), second);
}

}  // namespace
