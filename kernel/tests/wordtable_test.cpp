// wordtable_test.cpp - the flat word table: growth, collisions, masked keys.
#include <gtest/gtest.h>

#include "kernel/wordtable.h"

using namespace cad;

TEST(WordTable, FindsEveryWordThroughGrowthAndCollisions) {
    // Keys that share their low bits, their high bits, or neither; enough of
    // each to grow the table several times.
    struct Case {
        const char* name;
        std::uint64_t (*key)(std::uint64_t i);
    } cases[] = {
        {"consecutive", [](std::uint64_t i) -> std::uint64_t { return i + 1; }},
        {"same low bits", [](std::uint64_t i) -> std::uint64_t { return (i + 1) << 32; }},
        {"same high bits", [](std::uint64_t i) -> std::uint64_t { return 0xFFFF000000000000ull | (i + 1); }},
        {"multiples of 1024", [](std::uint64_t i) -> std::uint64_t { return (i + 1) * 1024; }},
        {"only the top 20 bits", [](std::uint64_t i) -> std::uint64_t { return (i + 1) << 44; }},
    };
    for (const auto& c : cases) {
        WordTable t;
        const std::uint64_t n = 5000;
        for (std::uint64_t i = 0; i < n; ++i) ASSERT_TRUE(word_insert(t, c.key(i))) << c.name << " " << i;
        for (std::uint64_t i = 0; i < n; ++i) {
            ASSERT_FALSE(word_insert(t, c.key(i))) << c.name << " " << i;
            const std::uint64_t* w = word_find(t, c.key(i));
            ASSERT_TRUE(w && *w == c.key(i)) << c.name << " " << i;
        }
        EXPECT_EQ(t.used, n) << c.name;
        EXPECT_LE(t.used * 4, t.slots.size() * 3) << c.name;
        EXPECT_EQ(word_find(t, c.key(n)), nullptr) << c.name;
        word_clear(t);
        EXPECT_EQ(word_find(t, c.key(0)), nullptr) << c.name;
        EXPECT_TRUE(word_insert(t, c.key(0))) << c.name;
    }
}

TEST(WordTable, MaskedKeysKeepTheFirstWord) {
    // Seven key bytes (blanks, high bytes) and a tag in the top byte.
    WordTable t;
    t.key_mask = 0x00FFFFFFFFFFFFFFull;
    const std::uint64_t blanks = 0x0020202020202020ull, high = 0x00FF80C1FEFFA0E9ull;
    EXPECT_EQ(word_find(t, blanks), nullptr);  // an empty table
    EXPECT_TRUE(word_insert(t, blanks | 1ull << 56));
    EXPECT_TRUE(word_insert(t, high | 0xFFull << 56));
    EXPECT_FALSE(word_insert(t, blanks | 2ull << 56));
    const std::uint64_t* w = word_find(t, blanks | 7ull << 56);  // tag bits are not compared
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(*w >> 56, 1u);
    w = word_find(t, high);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(*w >> 56, 0xFFu);
    EXPECT_EQ(word_find(t, 0x0020202020202021ull), nullptr);
}

TEST(WordTable, ReserveMakesRoomWithoutLosingWords) {
    WordTable t;
    for (std::uint64_t k = 1; k <= 100; ++k) word_insert(t, k * 7);
    word_reserve(t, 100000);
    std::size_t size = t.slots.size();
    EXPECT_GE(size / 4 * 3, 100000u);
    for (std::uint64_t k = 1; k <= 100; ++k) EXPECT_NE(word_find(t, k * 7), nullptr) << k;
    for (std::uint64_t k = 101; k <= 100000; ++k) word_insert(t, k * 7);
    EXPECT_EQ(t.slots.size(), size);  // no growth past the reserved room
}
