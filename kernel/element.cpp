// element.cpp - buffered reading of drawing element files.
#include "kernel/element.h"

#include <algorithm>
#include <bit>

namespace cad {

namespace {
constexpr std::size_t kReadBuffer = 256 * 1024;
static_assert(sizeof(Element::extent) == kExtentSize);

// Copies n bytes of the file into dst; returns how many were available.
// Used for elements larger than the read buffer.
std::size_t read_exact(ElementReader& r, unsigned char* dst, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        if (r.pos == r.len) {
            r.len = std::fread(r.buf.get(), 1, kReadBuffer, r.file.get());
            r.pos = 0;
            if (r.len == 0) break;
        }
        std::size_t take = std::min(n - done, r.len - r.pos);
        std::memcpy(dst + done, r.buf.get() + r.pos, take);
        r.pos += take;
        done += take;
    }
    r.offset += static_cast<std::int64_t>(done);
    return done;
}

// Makes the next n bytes (n <= kReadBuffer) lie together in the buffer,
// moving the unread rest to its front and refilling behind it; returns how
// many of them the file still has.
std::size_t gather(ElementReader& r, std::size_t n) {
    std::size_t have = r.len - r.pos;
    if (have >= n) return n;
    std::memmove(r.buf.get(), r.buf.get() + r.pos, have);
    r.pos = 0;
    r.len = have;
    while (r.len < n) {
        std::size_t got = std::fread(r.buf.get() + r.len, 1, kReadBuffer - r.len, r.file.get());
        if (got == 0) break;
        r.len += got;
    }
    return std::min(n, r.len);
}

// Consumes n gathered bytes; returns where they start.
const unsigned char* take(ElementReader& r, std::size_t n) {
    const unsigned char* at = r.buf.get() + r.pos;
    r.pos += n;
    r.offset += static_cast<std::int64_t>(n);
    return at;
}
}  // namespace

bool allocate_element_buffers(ElementBuffers& b) {
    b.points.reset(new unsigned char[static_cast<std::size_t>(kMaxPoints) * kSlotSize]());
    b.refs.reset(new unsigned char[static_cast<std::size_t>(kMaxRefs) * kSlotSize]());
    return true;
}

bool reader_open(ElementReader& r, File f) {
    r.file = std::move(f);
    r.buf.reset(new unsigned char[kReadBuffer]);
    r.len = r.pos = 0;
    r.offset = 0;
    return true;
}

ReadStatus read_head(ElementReader& r, Element& e) {
    std::size_t got = gather(r, kHeadSize);
    if (got == 0) return ReadStatus::End;
    if (got < kHeadSize) {
        take(r, got);
        return ReadStatus::Truncated;
    }
    std::memcpy(e.head, take(r, kHeadSize), kHeadSize);
    e.kind = static_cast<char>(e.head[kHeadKind]);
    e.marker = static_cast<char>(e.head[kHeadMarker]);
    // The code up to its NUL, the rest of the word zeroed, so the code's
    // eight bytes make a key as they stand.
    int n = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Head bytes 2-9 as one word, byte 9 dropped: the lowest zero byte
        // ends the code (the borrow trick marks it exactly).
        std::uint64_t w;
        std::memcpy(&w, e.head + kHeadCode, sizeof w);
        w &= 0x00FFFFFFFFFFFFFFull;
        std::uint64_t zero = (w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull;
        n = std::countr_zero(zero) / 8;
        w &= n == 0 ? 0 : ~0ull >> (64 - 8 * n);
        std::memcpy(e.code, &w, sizeof w);
    } else {
        std::memcpy(e.code, e.head + kHeadCode, kCodeFieldSize);
        e.code[kCodeFieldSize] = '\0';
        while (n < kCodeFieldSize && e.code[n] != 0) ++n;
        for (int i = n; i < kCodeFieldSize; ++i) e.code[i] = '\0';
    }
    e.code_len = static_cast<std::uint8_t>(n);
    e.ref_count = e.head[kHeadRefCount];
    e.point_count = load_u16(e.head + kHeadPointCount);
    return ReadStatus::Ok;
}

ReadStatus read_body(ElementReader& r, Element& e, ElementBuffers& b) {
    std::size_t pbytes = static_cast<std::size_t>(e.point_count) * kSlotSize;
    std::size_t rbytes = static_cast<std::size_t>(e.ref_count) * kSlotSize;
    std::size_t whole = kExtentSize + pbytes + rbytes;
    const unsigned char* ext;
    if (whole <= kReadBuffer) {
        // The usual case: the element is read in place, points and
        // references seen where they lie in the read buffer.
        std::size_t got = gather(r, whole);
        if (got < whole) {
            take(r, got);
            return ReadStatus::Truncated;
        }
        ext = take(r, whole);
        e.points = ext + kExtentSize;
        e.refs = e.points + pbytes;
    } else {
        unsigned char head_ext[kExtentSize];
        if (read_exact(r, head_ext, kExtentSize) < kExtentSize) return ReadStatus::Truncated;
        if (read_exact(r, b.points.get(), pbytes) < pbytes) return ReadStatus::Truncated;
        if (read_exact(r, b.refs.get(), rbytes) < rbytes) return ReadStatus::Truncated;
        for (int i = 0; i < 9; ++i) e.extent[i] = load_i32(head_ext + 4 * i);
        e.points = b.points.get();
        e.refs = b.refs.get();
        return ReadStatus::Ok;
    }
    if constexpr (std::endian::native == std::endian::little)
        std::memcpy(e.extent, ext, kExtentSize);  // the file's words as they stand
    else
        for (int i = 0; i < 9; ++i) e.extent[i] = load_i32(ext + 4 * i);
    return ReadStatus::Ok;
}

void log_truncated(std::FILE* log, std::string_view file_name) {
    if (log)
        std::fprintf(log, "Error elemento incompleto al final del fichero... %.*s\n",
                     static_cast<int>(file_name.size()), file_name.data());
}

}  // namespace cad
