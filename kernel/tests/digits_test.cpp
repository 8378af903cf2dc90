// The hand-written record writers against snprintf: same bytes, same length
// (a value wider than its field makes the record longer, which the exports
// refuse), over negatives, widths, zero padding and the integer extremes.
#include "kernel/digits.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

namespace cad {
namespace {

const std::int64_t kValues[] = {0,        1,         -1,        7,          9,          10,        -10,
                                99,       100,       -99,       -100,       999,        1000,      999999,
                                1000000,  -999999,   12345678,  -1234567,   -12345678,  99999999,  100000000,
                                123456789, 999999999, -99999999, INT_MIN,   INT_MAX,    LONG_MIN,  LONG_MAX};
const int kWidths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12};

std::string written(void (*put)(RecordWriter&, std::int64_t, int), std::int64_t v, int width) {
    char buf[64];
    RecordWriter w(buf, sizeof buf);
    put(w, v, width);
    return std::string(buf, static_cast<std::size_t>(w.length()));
}

TEST(Digits, NumbersAsPrintfWritesThem) {
    for (std::int64_t v : kValues) {
        for (int width : kWidths) {
            char want[64];
            std::snprintf(want, sizeof want, "%0*ld", width, static_cast<long>(v));
            EXPECT_EQ(written(put_zero, v, width), want) << "%0" << width << "ld of " << v;
            std::snprintf(want, sizeof want, "%*ld", width, static_cast<long>(v));
            EXPECT_EQ(written(put_blank, v, width), want) << "%" << width << "ld of " << v;
        }
    }
}

TEST(Digits, TextsAsPrintfWritesThem) {
    const char* texts[] = {"", "A", "07", "ABCDE", "ABCDEFGHIJK", "CALLE MAYOR 12345", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"};
    struct Field {
        int width, precision;
    };
    const Field fields[] = {{2, -1}, {4, 4}, {5, -1}, {7, 7}, {11, 11}, {14, 14}, {16, 17}, {0, -1}};
    for (const char* s : texts) {
        for (Field f : fields) {
            char want[64], fmt[16];
            char buf[64];
            for (bool left : {true, false}) {
                if (f.precision < 0)
                    std::snprintf(fmt, sizeof fmt, left ? "%%-%ds" : "%%%ds", f.width);
                else
                    std::snprintf(fmt, sizeof fmt, left ? "%%-%d.%ds" : "%%%d.%ds", f.width, f.precision);
                int n = std::snprintf(want, sizeof want, fmt, s);
                RecordWriter w(buf, sizeof buf);
                (left ? put_left : put_right)(w, s, f.width, f.precision);
                ASSERT_EQ(w.length(), n) << fmt << " of " << s;
                EXPECT_EQ(std::string(buf, n), std::string(want, n)) << fmt << " of " << s;
            }
        }
    }
}

// The points record's first piece, both ways; an export refuses any length
// but 48, so equal lengths keep the refusals where they were.
TEST(Digits, PointsRecordHeadAndItsRefusals) {
    struct Case {
        long seq, x, y, z, at, angle;
        int huso;
    };
    const Case cases[] = {
        {1, 43215000, 457312345, 65432, 10, 90, 30},   // fits
        {999999, 0, 0, 0, 0, 0, 8},                    // last number, one-digit huso
        {1000000, 1, 2, 3, 4, 5, 30},                  // the sequence overflows its columns
        {5, -1234567, 457312345, 0, 0, 360, 30},       // negative x fits with its sign
        {5, -12345678, 457312345, 0, 0, 360, 30},      // does not
        {5, 1, 2, -999999, 0, 0, 30},                  // negative z that fits
        {5, 1, 2, 10000000, 0, 0, 30},                 // z too wide
        {5, 1, 2, 3, 1000, 0, 30},                     // AT too wide
        {5, LONG_MIN, LONG_MAX, INT_MIN, -1, -360, -5},  // everything too wide
    };
    for (const Case& c : cases) {
        char want[200];
        int n = std::snprintf(want, sizeof want, "%02d%02d%02d%06ld%2d%08ld%09ld%07ld 00%03ld%04ld", 16, 81, 13,
                              c.seq, c.huso, c.x, c.y, c.z, c.at, c.angle);
        char buf[200];
        RecordWriter w(buf, sizeof buf);
        put_zero(w, 16, 2);
        put_zero(w, 81, 2);
        put_zero(w, 13, 2);
        put_zero(w, c.seq, 6);
        put_blank(w, c.huso, 2);
        put_zero(w, c.x, 8);
        put_zero(w, c.y, 9);
        put_zero(w, c.z, 7);
        put_text(w, " 00");
        put_zero(w, c.at, 3);
        put_zero(w, c.angle, 4);
        ASSERT_EQ(w.length(), n);
        EXPECT_EQ(std::string(buf, n), std::string(want, n));
    }
}

// A buffer too small gives -1, as the snprintf-based code read a length
// that reached the buffer's size; nothing is written past its end.
TEST(Digits, BufferTooSmallGivesMinusOneAndStaysInside) {
    char buf[12];
    std::memset(buf, '#', sizeof buf);
    RecordWriter w(buf, 8);
    put_zero(w, 12345, 6);
    EXPECT_EQ(w.length(), 6);
    put_left(w, "ABCDEFGH", 5);
    EXPECT_EQ(w.length(), -1);
    put_blanks(w, 3);
    EXPECT_EQ(w.length(), -1);
    EXPECT_EQ(std::string(buf + 8, 4), "####");
    EXPECT_EQ(std::string(buf, 6), "012345");
}

}  // namespace
}  // namespace cad
