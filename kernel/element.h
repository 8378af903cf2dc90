// element.h - reading drawing element files: heads, extents, points, references.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>

#include "kernel/bytes.h"
#include "kernel/frontend.h"
#include "kernel/platform.h"

namespace cad {

/// The point buffer holds the largest count a head can declare, so every
/// element is read whole.
constexpr int kMaxPoints = 65535;
constexpr int kMaxRefs = 255;
constexpr int kHeadSize = 12;
constexpr int kExtentSize = 36;
constexpr int kSlotSize = 12;

/// Byte offsets of the fields of an element head.
constexpr int kHeadKind = 0;
constexpr int kHeadMarker = 1;
constexpr int kHeadCode = 2;  ///< kCodeFieldSize bytes, zero-filled after the code
constexpr int kCodeFieldSize = 7;
constexpr int kHeadRefCount = 9;
constexpr int kHeadPointCount = 10;  ///< 16 bits
/// Byte offsets of a point slot and of a reference slot.
constexpr int kSlotX = 0, kSlotY = 4, kSlotZ = 8;
constexpr int kRefTable = 0, kRefRecord = 2, kRefCode = 6;
constexpr int kRefCodeSize = 6;

struct Point {
    std::int32_t x, y, z;
};

/// Extent-block words by offset / 4.
enum ExtentWord { kMinX, kMinY, kMinZ, kMaxX, kMaxY, kMaxZ, kDateOrHeight, kTime, kAngle };

/// One element as read: its head fields, extent block, and views of its
/// points and references where they lie (the reader's buffer, or the run's
/// buffers for an element larger than it), valid until the next read.
struct Element {
    unsigned char head[kHeadSize];
    char kind;
    char marker;
    char code[8];  ///< head bytes 2-8 up to their first NUL, zero-filled after it
    std::uint8_t code_len;  ///< characters of `code` (0-7)
    std::uint8_t ref_count;
    std::uint16_t point_count;
    std::int32_t extent[9];
    const unsigned char* points;  ///< point_count * 12 bytes
    const unsigned char* refs;    ///< ref_count * 12 bytes
};

/// The element's code, its length read once with the head.
inline std::string_view element_code(const Element& e) { return {e.code, e.code_len}; }

/// Point i of the element (i < point_count).
inline Point element_point(const Element& e, int i) {
    const unsigned char* p = e.points + static_cast<std::size_t>(i) * kSlotSize;
    return {load_i32(p + kSlotX), load_i32(p + kSlotY), load_i32(p + kSlotZ)};
}

/// Table number of reference i.
inline int ref_table(const Element& e, int i) { return load_i16(e.refs + i * kSlotSize + kRefTable); }
/// Record number of reference i.
inline std::int32_t ref_record(const Element& e, int i) { return load_i32(e.refs + i * kSlotSize + kRefRecord); }
/// Code of reference i: at most 6 characters, NUL-terminated into `out`;
/// returns its length.
inline int ref_code(const Element& e, int i, char out[kRefCodeSize + 1]) {
    const unsigned char* p = e.refs + i * kSlotSize + kRefCode;
    int n = 0;
    while (n < kRefCodeSize && p[n] != 0) {
        out[n] = static_cast<char>(p[n]);
        ++n;
    }
    out[n] = '\0';
    return n;
}

/// The text of a text element: from byte 12 of the point area up to its NUL,
/// or to the end of the area; empty when the area has fewer than 2 slots.
inline std::string_view element_text(const Element& e) {
    if (e.point_count < 2) return {};
    const char* start = reinterpret_cast<const char*>(e.points) + kSlotSize;
    std::size_t room = static_cast<std::size_t>(e.point_count - 1) * kSlotSize;
    const void* nul = std::memchr(start, 0, room);
    return {start, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - start) : room};
}

/// The run's two element buffers, allocated once, zero-filled, reused.
struct ElementBuffers {
    std::unique_ptr<unsigned char[]> points;
    std::unique_ptr<unsigned char[]> refs;
};
/// Allocates both buffers; std::bad_alloc when memory is short, which the
/// run's boundary reports. Returns true.
bool allocate_element_buffers(ElementBuffers& b);

/// Reads one element file through a large buffer, with the results of exact
/// reads of head, extent, points and references: an element that fits the
/// buffer is gathered there whole and read in place.
struct ElementReader {
    File file;
    std::unique_ptr<unsigned char[]> buf;
    std::size_t len = 0;
    std::size_t pos = 0;
    std::int64_t offset = 0;  ///< bytes of the file consumed so far
};

enum class ReadStatus { Ok, End, Truncated };

/// Takes an open element file; std::bad_alloc when memory is short. Returns true.
bool reader_open(ElementReader& r, File f);
/// Reads the 12-byte head: End when the file has no byte left, Truncated
/// when it ends inside the head.
ReadStatus read_head(ElementReader& r, Element& e);
/// Reads the extent block, the points and the references (in place, or into
/// the buffers when the element is larger than the read buffer).
ReadStatus read_body(ElementReader& r, Element& e, ElementBuffers& b);

/// Log line for an element file that ends inside an element.
void log_truncated(std::FILE* log, std::string_view file_name);

enum class WalkEnd { Done, Stopped, Ended };

/// Walks every element of an element file. After each head it updates the
/// progress bar and tests the stop flag (Stopped); each element read whole
/// goes to `each`, which may return false to end the walk there (Ended). A
/// cut last element is logged and not handed on.
template <class Each>
WalkEnd walk_elements(ElementReader& r, ElementBuffers& b, Hooks& hooks, std::FILE* log,
                      std::string_view file_name, Each&& each) {
    Element e;
    for (;;) {
        ReadStatus s = read_head(r, e);
        if (s == ReadStatus::End) return WalkEnd::Done;
        if (s == ReadStatus::Truncated) {
            log_truncated(log, file_name);
            return WalkEnd::Done;
        }
        progress_update(hooks, r.offset);
        if (!may_go_on(hooks)) return WalkEnd::Stopped;
        if (read_body(r, e, b) != ReadStatus::Ok) {
            log_truncated(log, file_name);
            return WalkEnd::Done;
        }
        if constexpr (std::is_same_v<decltype(each(e)), bool>) {
            if (!each(e)) return WalkEnd::Ended;
        } else {
            each(e);
        }
    }
}

}  // namespace cad
