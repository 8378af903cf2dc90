// marker.cpp - error markers: six-point "ERROR%d" line elements appended to a sheet's marker file.
#include "tramos/marker.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "kernel/element_writer.h"

namespace cad {

namespace {

// x + d held within the 32-bit range, so markers near its ends never overflow.
std::int32_t offset(std::int32_t x, int d) {
    std::int64_t v = static_cast<std::int64_t>(x) + d;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

constexpr int kMarkerPoints = 6;

// The head fields and the six point slots of a marker of the given type around (x, y).
void lay_out_marker(ElementFields& f, unsigned char points[kMarkerPoints * kSlotSize], std::int32_t x, std::int32_t y,
                    int type) {
    // Corner offsets of points 2-5 for each type; points 1 and 6 are (x, y).
    static const int corners[3][4][2] = {
        {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}},
        {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}},
        {{1, -1}, {-1, -1}, {-1, 1}, {1, 1}},
    };
    const int t = std::clamp(type, 0, 2);
    std::int32_t px[kMarkerPoints], py[kMarkerPoints];
    px[0] = px[5] = x;
    py[0] = py[5] = y;
    for (int i = 0; i < 4; ++i) {
        px[i + 1] = offset(x, 150 * corners[t][i][0]);
        py[i + 1] = offset(y, 150 * corners[t][i][1]);
    }
    f.kind = 'C';
    f.marker = '=';
    char code[8];
    std::snprintf(code, sizeof code, "ERROR%d", t + 1);
    put_code_field(f.code, kCodeFieldSize, code);
    f.ref_count = 0;
    f.point_count = kMarkerPoints;
    // The date, time and last extent words stay zero, as do both z words.
    f.extent[kMinX] = *std::min_element(px, px + kMarkerPoints);
    f.extent[kMinY] = *std::min_element(py, py + kMarkerPoints);
    f.extent[kMaxX] = *std::max_element(px, px + kMarkerPoints);
    f.extent[kMaxY] = *std::max_element(py, py + kMarkerPoints);
    for (int i = 0; i < kMarkerPoints; ++i) put_point_slot(points + kSlotSize * i, {px[i], py[i], 0});
}

}  // namespace

void build_error_marker(unsigned char out[kMarkerSize], std::int32_t x, std::int32_t y, int type) {
    ElementFields f;
    lay_out_marker(f, out + kHeadSize + kExtentSize, x, y, type);
    put_element_head(out, f);
}

bool put_error_marker(std::FILE* f, std::int32_t x, std::int32_t y, int type) {
    if (!f) return false;
    ElementFields fields;
    unsigned char points[kMarkerPoints * kSlotSize];
    lay_out_marker(fields, points, x, y, type);
    return append_element(f, fields, points, nullptr);
}

}  // namespace cad
