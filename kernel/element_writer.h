// element_writer.h - drawing elements laid out and appended from their fields.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/element.h"

namespace cad {

/// The head fields and the extent block of an element to write.
struct ElementFields {
    char kind = 'C';
    char marker = '=';
    char code[kCodeFieldSize] = {};  ///< zero-filled after the code
    std::uint8_t ref_count = 0;
    std::uint16_t point_count = 0;
    std::int32_t extent[9] = {};
};

/// Copies at most `size` bytes of `code` into a zero-filled field of `size` bytes.
void put_code_field(char* field, int size, std::string_view code);
/// Lays out the head and the extent block: kHeadSize + kExtentSize bytes.
void put_element_head(unsigned char* out, const ElementFields& f);
/// Lays out one point slot.
void put_point_slot(unsigned char* slot, const Point& p);
/// Lays out one reference slot; the code is cut to six bytes and zero-filled.
void put_reference_slot(unsigned char* slot, std::int16_t table, std::int32_t record, std::string_view code);

/// Writes one element at the stream's position (the writers only append, so
/// no seek per element): head and extent block, then point_count slots of
/// `points` and ref_count slots of `refs`. False when a write fails.
bool append_element(std::FILE* f, const ElementFields& e, const unsigned char* points, const unsigned char* refs);

/// A reference of an element held by value.
struct ElementRef {
    std::int16_t table;
    std::int32_t record;
    std::string code;  ///< at most 6 characters
};

/// One element held by value, as a job generator lays it out; the extent
/// words are written as given.
struct ElementSpec {
    char kind = 'C';
    char marker = '=';
    std::string code;
    std::vector<std::int32_t> pts;  ///< x, y, z triples
    std::vector<ElementRef> refs;
    std::int32_t extent[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    int point_count = -1;  ///< -1: the number of points given (or slots of a text)
    std::string raw_area;  ///< text elements: the point area after slot 0
};

/// A line element with the given points.
ElementSpec line_element(std::string code, std::vector<std::int32_t> xyz, std::vector<ElementRef> refs = {});
/// A text element at (x, y, z) with height and angle (hundredths of a degree):
/// its text, a NUL and zero bytes to a whole slot.
ElementSpec text_element(std::string code, std::int32_t x, std::int32_t y, std::string_view txt,
                         std::int32_t height = 250, std::int32_t angle = 0, std::int32_t z = 0,
                         std::vector<ElementRef> refs = {});

/// Bytes of one element as laid out in an element file.
std::string element_bytes(const ElementSpec& e);
/// Bytes of a whole element file.
std::string element_file(const std::vector<ElementSpec>& elems);

}  // namespace cad
