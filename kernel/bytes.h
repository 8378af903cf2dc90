// bytes.h - little-endian integers in the byte layouts of element files and dBase tables.
#pragma once

#include <cstdint>

namespace cad {

// Assembles the four bytes least significant first in an unsigned value, so no shift reaches a
// sign bit; the cast then yields the two's-complement value, so bytes FF FF FF FF load as -1.
inline std::int32_t load_i32(const unsigned char* p) {
    std::uint32_t v = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                      std::uint32_t(p[3]) << 24;
    return static_cast<std::int32_t>(v);
}
inline std::uint16_t load_u16(const unsigned char* p) {
    return static_cast<std::uint16_t>(std::uint16_t(p[0]) | std::uint16_t(p[1]) << 8);
}
// Reinterprets the unsigned 16-bit load as signed, so bytes 00 80 give -32768.
inline std::int16_t load_i16(const unsigned char* p) { return static_cast<std::int16_t>(load_u16(p)); }

// Writes least significant byte first, the inverse of load_i32.
inline void store_i32(unsigned char* p, std::int32_t v) {
    auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(u >> (8 * i));
}
inline void store_u16(unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

}  // namespace cad
