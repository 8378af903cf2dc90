// element_writer.cpp - drawing elements laid out and appended from their fields.
#include "kernel/element_writer.h"

#include <algorithm>
#include <cstring>

namespace cad {

// Lays out drawing elements in the byte format that the element reader parses: a 48-byte head and
// extent block, then 12-byte point slots and 12-byte reference slots. Two paths share
// put_element_head. append_element streams prepared fields and ready slot bytes to an open FILE.
// line_element and text_element build by-value ElementSpecs instead, which element_bytes turns
// into a string and element_file joins into a whole file.
void put_code_field(char* field, int size, std::string_view code) {
    std::memset(field, 0, static_cast<std::size_t>(size));
    // A code longer than the field is cut to `size` bytes and then has no NUL; a shorter one keeps
    // the zero fill after it.
    std::size_t n = std::min(code.size(), static_cast<std::size_t>(size));
    if (n > 0) std::memcpy(field, code.data(), n);
}

void put_element_head(unsigned char* out, const ElementFields& f) {
    out[kHeadKind] = static_cast<unsigned char>(f.kind);
    out[kHeadMarker] = static_cast<unsigned char>(f.marker);
    std::memcpy(out + kHeadCode, f.code, kCodeFieldSize);
    out[kHeadRefCount] = f.ref_count;
    store_u16(out + kHeadPointCount, f.point_count);
    for (int i = 0; i < 9; ++i) store_i32(out + kHeadSize + 4 * i, f.extent[i]);
}

void put_point_slot(unsigned char* slot, const Point& p) {
    store_i32(slot + kSlotX, p.x);
    store_i32(slot + kSlotY, p.y);
    store_i32(slot + kSlotZ, p.z);
}

void put_reference_slot(unsigned char* slot, std::int16_t table, std::int32_t record, std::string_view code) {
    store_u16(slot + kRefTable, static_cast<std::uint16_t>(table));
    store_i32(slot + kRefRecord, record);
    put_code_field(reinterpret_cast<char*>(slot + kRefCode), kRefCodeSize, code);
}

bool append_element(std::FILE* f, const ElementFields& e, const unsigned char* points, const unsigned char* refs) {
    unsigned char head[kHeadSize + kExtentSize];
    put_element_head(head, e);
    bool ok = std::fwrite(head, 1, sizeof head, f) == sizeof head;
    const std::size_t points_n = e.point_count, refs_n = e.ref_count;
    // The fwrite comes before `&& ok`, so each part is still written after an earlier write
    // failed, and the result reports any failure.
    if (points_n > 0) ok = std::fwrite(points, kSlotSize, points_n, f) == points_n && ok;
    if (refs_n > 0) ok = std::fwrite(refs, kSlotSize, refs_n, f) == refs_n && ok;
    return ok;
}

ElementSpec line_element(std::string code, std::vector<std::int32_t> xyz, std::vector<ElementRef> refs) {
    ElementSpec e;
    e.kind = 'C';
    e.code = std::move(code);
    e.pts = std::move(xyz);
    e.refs = std::move(refs);
    return e;
}

ElementSpec text_element(std::string code, std::int32_t x, std::int32_t y, std::string_view txt, std::int32_t height,
                         std::int32_t angle, std::int32_t z, std::vector<ElementRef> refs) {
    ElementSpec e;
    e.kind = 'T';
    e.code = std::move(code);
    // Slot 0 holds the position; element_text reads the text from slot 1 on.
    e.pts = {x, y, z};
    e.refs = std::move(refs);
    e.extent[kDateOrHeight] = height;
    e.extent[kAngle] = angle;
    std::string area(txt);
    // Always at least one NUL: 5 characters give 5/12+1 = 1 slot (7 NULs), 12 give 2 slots (12
    // NULs).
    std::size_t slots = txt.size() / kSlotSize + 1;  // text, its NUL, padded to whole slots
    area.resize(slots * kSlotSize, '\0');
    e.raw_area = area;
    return e;
}

std::string element_bytes(const ElementSpec& e) {
    ElementFields f;
    f.kind = e.kind;
    f.marker = e.marker;
    put_code_field(f.code, kCodeFieldSize, e.code);
    f.ref_count = static_cast<std::uint8_t>(e.refs.size());
    // Example: a text with 3 coordinates and a 24-byte area gives 1 + 2 = 3 slots. A point_count
    // of 0 or more is written as given, whatever bytes follow.
    int slots = static_cast<int>(e.pts.size() / 3 + e.raw_area.size() / kSlotSize);
    f.point_count = static_cast<std::uint16_t>(e.point_count >= 0 ? e.point_count : slots);
    std::copy(e.extent, e.extent + 9, f.extent);

    // The zero-filled string is the head and extent block, which put_element_head fills in place
    // before the slots are appended.
    std::string s(kHeadSize + kExtentSize, '\0');
    put_element_head(reinterpret_cast<unsigned char*>(s.data()), f);
    unsigned char word[4];
    // Each coordinate becomes one 4-byte word, so every x, y, z triple fills one slot in
    // put_point_slot's layout.
    for (std::int32_t v : e.pts) {
        store_i32(word, v);
        s.append(reinterpret_cast<const char*>(word), sizeof word);
    }
    s += e.raw_area;
    unsigned char slot[kSlotSize];
    for (const ElementRef& r : e.refs) {
        put_reference_slot(slot, r.table, r.record, r.code);
        s.append(reinterpret_cast<const char*>(slot), sizeof slot);
    }
    return s;
}

std::string element_file(const std::vector<ElementSpec>& elems) {
    std::string s;
    // Elements follow one another with no separator; the reader finds each next element from the
    // counts in the previous head.
    for (const ElementSpec& e : elems) s += element_bytes(e);
    return s;
}

}  // namespace cad
