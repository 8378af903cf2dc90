// writer.cpp - the import's element writer: line and text elements appended to a sheet's element file.
#include "quiran/writer.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>

#include "kernel/codetable.h"

namespace cad {

namespace {

// Text starts after slot 0 and may fill every later slot; set_text keeps the last byte of that
// room for the NUL.
constexpr std::size_t kTextRoom = static_cast<std::size_t>(kMaxPoints - 1) * kSlotSize;

// A coordinate cut toward zero, kept inside the 32-bit range.
std::int32_t cut(double v) {
    // NaN fails both tests and gives 0; values past either bound clamp to that bound, and the rest
    // truncate toward zero, so -3.7 gives -3.
    if (!(v > INT32_MIN)) return v != v ? 0 : INT32_MIN;
    if (!(v < INT32_MAX)) return INT32_MAX;
    return static_cast<std::int32_t>(v);
}

// Text elements keep their text in the point buffer right after slot 0, which holds the insertion
// point.
char* text_of(ElementWriter& w) { return reinterpret_cast<char*>(w.buffers.points.get()) + kSlotSize; }

// Appends head, extent block, points and references at the end of the file.
void append(ElementWriter& w, char kind, long points, const std::int32_t extent[9]) {
    ElementFields f;
    f.kind = kind;
    std::memcpy(f.code, w.code, kCodeFieldSize);
    f.ref_count = static_cast<std::uint8_t>(w.ref_count);
    f.point_count = static_cast<std::uint16_t>(points);
    std::copy(extent, extent + 9, f.extent);
    // Only the first failure is kept; an errno of zero is reported as EIO so error stays nonzero.
    if (!append_element(w.file, f, w.buffers.points.get(), w.buffers.refs.get()) && w.error == 0)
        w.error = errno ? errno : EIO;
}

// Only the counts return to zero for the next element; the slots keep their bytes.
void done(ElementWriter& w) {
    w.point_count = 0;
    w.ref_count = 0;
}

}  // namespace

bool writer_allocate(ElementWriter& w) { return allocate_element_buffers(w.buffers); }

void set_code(ElementWriter& w, std::string_view code) { put_code_field(w.code, kCodeFieldSize, code.substr(0, 6)); }

void set_point(ElementWriter& w, long slot, std::int32_t x, std::int32_t y, std::int32_t z) {
    // The slot is not range-checked here; callers keep it below kMaxPoints.
    put_point_slot(w.buffers.points.get() + static_cast<std::size_t>(slot) * kSlotSize, {x, y, z});
}

Point get_point(const ElementWriter& w, long slot) {
    const unsigned char* p = w.buffers.points.get() + static_cast<std::size_t>(slot) * kSlotSize;
    return {load_i32(p + kSlotX), load_i32(p + kSlotY), load_i32(p + kSlotZ)};
}

bool add_reference(ElementWriter& w, std::int16_t table, std::int32_t record, std::string_view code) {
    if (w.ref_count >= kMaxRefs) return false;
    put_reference_slot(w.buffers.refs.get() + static_cast<std::size_t>(w.ref_count) * kSlotSize, table, record, code);
    ++w.ref_count;
    return true;
}

void set_text(ElementWriter& w, std::string_view text) {
    // Longer text is cut to kTextRoom - 1 bytes so the NUL still fits.
    std::size_t n = std::min(text.size(), kTextRoom - 1);
    char* t = text_of(w);
    if (n > 0) std::memcpy(t, text.data(), n);
    t[n] = '\0';
}

void put_line_element(ElementWriter& w, long np) {
    // Without declared points or an open file nothing is written, yet the counts are still reset.
    if (w.point_count == 0 || !w.file) return done(w);
    // A mismatch is only logged; a positive np then replaces the head's count, while zero or less
    // drops the element.
    if (np != w.point_count) {
        Point first = get_point(w, 0);
        std::fprintf(w.log, "COD=%s %ld%ld NP=%ld  np=%ld error en contador de puntos\n", w.code,
                     static_cast<long>(first.x), static_cast<long>(first.y), w.point_count, np);
        if (np <= 0) return done(w);
    }
    np = std::min<long>(np, kMaxPoints);
    // Consecutive repeated points are dropped; kept points stay contiguous.
    unsigned char* pts = w.buffers.points.get();
    // In-place compaction, kept being the number of points already packed at the front: A A B B A
    // becomes A B A with kept 3, since only neighbours are compared.
    long kept = 1;
    for (long i = 1; i < np; ++i) {
        const unsigned char* p = pts + static_cast<std::size_t>(i) * kSlotSize;
        unsigned char* last = pts + static_cast<std::size_t>(kept - 1) * kSlotSize;
        if (std::memcmp(p, last, kSlotSize) == 0) continue;
        if (kept != i) std::memcpy(last + kSlotSize, p, kSlotSize);
        ++kept;
    }
    // Several points that all coincide write nothing; a lone point (np 1) is still written.
    if (np > 1 && kept == 1) return done(w);

    std::int32_t ext[9];
    Point p0 = get_point(w, 0);
    ext[kMinX] = ext[kMaxX] = p0.x;
    ext[kMinY] = ext[kMaxY] = p0.y;
    ext[kMinZ] = ext[kMaxZ] = p0.z;
    for (long i = 1; i < kept; ++i) {
        Point p = get_point(w, i);
        ext[kMinX] = std::min(ext[kMinX], p.x), ext[kMaxX] = std::max(ext[kMaxX], p.x);
        ext[kMinY] = std::min(ext[kMinY], p.y), ext[kMaxY] = std::max(ext[kMaxY], p.y);
        ext[kMinZ] = std::min(ext[kMinZ], p.z), ext[kMaxZ] = std::max(ext[kMaxZ], p.z);
    }
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // tm_year counts from 1900 and tm_mon from 0; date and time are each packed as decimal digit
    // pairs.
    ext[kDateOrHeight] = tm.tm_year * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
    ext[kTime] = tm.tm_hour * 10000 + tm.tm_min * 100 + tm.tm_sec;
    ext[kAngle] = 0;
    append(w, 'C', kept, ext);
    done(w);
}

void put_text_element(ElementWriter& w, std::int32_t height, std::int32_t angle) {
    char* text = text_of(w);
    // Trimming is done in the buffer, so len and the bytes written are those of the trimmed text.
    trim(text);
    std::size_t len = std::strlen(text);
    if (len == 0 || !w.file) {
        // Clearing here keeps this text from going out with a later element.
        text[0] = '\0';
        return done(w);
    }
    Point p = get_point(w, 0);
    double a = angle * 0.000174533;
    double ux = std::cos(a), uy = std::sin(a);  // u = (cos a, sin a), n = (-sin a, cos a)
    double H = height;
    double cx[4], cy[4];
    // A leading '@' gives a square of side H centred on the point: angle 0 and H 10 at (0,0) span
    // (-5,-5) to (5,5).
    if (text[0] == '@') {
        double h = H * 0.5;
        cx[0] = p.x - h * ux + h * uy, cy[0] = p.y - h * uy - h * ux;
        cx[1] = p.x + h * ux + h * uy, cy[1] = p.y + h * uy - h * ux;
        cx[2] = p.x + h * ux - h * uy, cy[2] = p.y + h * uy + h * ux;
        cx[3] = p.x - h * ux - h * uy, cy[3] = p.y - h * uy + h * ux;
    } else {
        // Otherwise the box runs len*H along u and H along n from the point: angle 0, H 10 and
        // three characters at (0,0) give (0,0), (30,0), (30,10), (0,10).
        double l = static_cast<double>(len) * H;
        cx[0] = p.x, cy[0] = p.y;
        cx[1] = p.x + l * ux, cy[1] = p.y + l * uy;
        cx[2] = p.x + l * ux - H * uy, cy[2] = p.y + l * uy + H * ux;
        cx[3] = p.x - H * uy, cy[3] = p.y + H * ux;
    }
    std::int32_t ext[9];
    ext[kMinX] = ext[kMaxX] = cut(cx[0]);
    ext[kMinY] = ext[kMaxY] = cut(cy[0]);
    for (int i = 1; i < 4; ++i) {
        std::int32_t x = cut(cx[i]), y = cut(cy[i]);
        ext[kMinX] = std::min(ext[kMinX], x), ext[kMaxX] = std::max(ext[kMaxX], x);
        ext[kMinY] = std::min(ext[kMinY], y), ext[kMaxY] = std::max(ext[kMaxY], y);
    }
    ext[kMinZ] = ext[kMaxZ] = p.z;
    // For text elements this field holds the height, and the time field stays 0.
    ext[kDateOrHeight] = height;
    ext[kTime] = 0;
    ext[kAngle] = angle;

    // Slot 0 and whole slots for the text and its NUL, the rest zero bytes.
    long points = static_cast<long>(len / kSlotSize) + 2;
    // Slot 0 plus len/kSlotSize + 1 text slots always hold the text and its NUL: len equal to
    // kSlotSize gives 3 points and a two-slot area, zeroed from the NUL on.
    std::size_t area = static_cast<std::size_t>(points - 1) * kSlotSize;
    std::memset(text + len, 0, area - len);
    append(w, 'T', points, ext);
    text[0] = '\0';
    done(w);
}

}  // namespace cad
