// digits.h - hand-written record formatting that gives the bytes of the
// printf conversions the records are defined by ("%06ld", "%2d", "%-5s",
// "%-16.17s", "%4.4s"), without parsing a format per record.
#pragma once

#include <cstdint>
#include <cstring>

namespace cad {

/// Appends to a fixed buffer. Like snprintf it counts what does not fit: a
/// value wider than its field makes the record longer, and the caller refuses
/// a record of the wrong length; past the buffer's end nothing is written.
struct RecordWriter {
    char* start;
    char* end;
    char* p;
    bool over = false;  ///< something did not fit the buffer
    RecordWriter(char* buf, std::size_t room) : start(buf), end(buf + room), p(buf) {}
    /// Characters formatted so far, or -1 when they did not fit the buffer.
    int length() const { return over ? -1 : static_cast<int>(p - start); }
};

namespace digits_detail {
inline void put_bytes(RecordWriter& w, const char* s, std::size_t n) {
    if (!w.over && static_cast<std::size_t>(w.end - w.p) >= n)
        std::memcpy(w.p, s, n), w.p += n;
    else
        w.over = true;
}
inline void put_fill(RecordWriter& w, char c, long n) {
    if (n <= 0) return;
    if (!w.over && w.end - w.p >= n)
        std::memset(w.p, c, static_cast<std::size_t>(n)), w.p += n;
    else
        w.over = true;
}
// "00" to "99": two digits per division.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
// True for the usual value: 0 <= v < 10^width, width 1-9.
inline bool fits_width(std::int64_t v, int width) {
    constexpr std::int64_t kLimit[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
    return v >= 0 && width >= 1 && width <= 9 && v < kLimit[width];
}
// Exactly `width` digits of u (u < 10^width), two at a time from the right;
// with a constant width the loop unrolls.
inline void put_fixed(char* dst, std::uint32_t u, int width) {
    for (int k = width - 2; k >= 0; k -= 2) {
        const char* d = kDigitPairs + 2 * (u % 100);
        u /= 100;
        dst[k] = d[0];
        dst[k + 1] = d[1];
    }
    if (width % 2 != 0) dst[0] = static_cast<char>('0' + u);
}
// Digits of |v| at the end of tmp; returns where they start.
inline char* magnitude(char (&tmp)[24], std::int64_t v) {
    std::uint64_t u = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    char* q = tmp + sizeof tmp;
    while (u >= 100) {
        const char* d = kDigitPairs + 2 * (u % 100);
        u /= 100;
        q -= 2;
        q[0] = d[0];
        q[1] = d[1];
    }
    if (u >= 10) {
        q -= 2;
        q[0] = kDigitPairs[2 * u];
        q[1] = kDigitPairs[2 * u + 1];
    } else {
        *--q = static_cast<char>('0' + u);
    }
    return q;
}
}  // namespace digits_detail

/// "%0<width>ld": a leading '-' and zeros up to the width.
inline void put_zero(RecordWriter& w, std::int64_t v, int width) {
    if (digits_detail::fits_width(v, width) && !w.over && w.end - w.p >= width) {
        digits_detail::put_fixed(w.p, static_cast<std::uint32_t>(v), width);
        w.p += width;
        return;
    }
    char tmp[24];
    char* q = digits_detail::magnitude(tmp, v);
    long n = tmp + sizeof tmp - q;
    if (v < 0) digits_detail::put_bytes(w, "-", 1);
    digits_detail::put_fill(w, '0', width - n - (v < 0 ? 1 : 0));
    digits_detail::put_bytes(w, q, static_cast<std::size_t>(n));
}

/// "%<width>ld": blanks up to the width, then the sign and the digits.
inline void put_blank(RecordWriter& w, std::int64_t v, int width) {
    char tmp[24];
    char* q = digits_detail::magnitude(tmp, v);
    if (v < 0) *--q = '-';
    long n = tmp + sizeof tmp - q;
    digits_detail::put_fill(w, ' ', width - n);
    digits_detail::put_bytes(w, q, static_cast<std::size_t>(n));
}

/// Characters of `s` as "%.<precision>s" takes them (precision < 0: all).
inline std::size_t text_taken(const char* s, int precision) {
    if (precision < 0) return std::strlen(s);
    const void* nul = std::memchr(s, 0, static_cast<std::size_t>(precision));
    return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - s) : static_cast<std::size_t>(precision);
}

/// "%-<width>.<precision>s": the text left-aligned, blanks after it.
inline void put_left(RecordWriter& w, const char* s, int width, int precision = -1) {
    std::size_t n = text_taken(s, precision);
    digits_detail::put_bytes(w, s, n);
    digits_detail::put_fill(w, ' ', width - static_cast<long>(n));
}

/// "%<width>.<precision>s": blanks first, the text right-aligned.
inline void put_right(RecordWriter& w, const char* s, int width, int precision = -1) {
    std::size_t n = text_taken(s, precision);
    digits_detail::put_fill(w, ' ', width - static_cast<long>(n));
    digits_detail::put_bytes(w, s, n);
}

/// Literal characters; a string literal's bytes without its NUL.
template <std::size_t N>
inline void put_text(RecordWriter& w, const char (&lit)[N]) {
    digits_detail::put_bytes(w, lit, N - 1);
}
inline void put_char(RecordWriter& w, char c) { digits_detail::put_bytes(w, &c, 1); }
inline void put_blanks(RecordWriter& w, int n) { digits_detail::put_fill(w, ' ', n); }

}  // namespace cad
