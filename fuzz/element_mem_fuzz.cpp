// element_mem_fuzz.cpp - any bytes as an element file read from memory: every
// element handed on must be the file's own bytes, in order, and only a cut
// last element may be left over.
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "kernel/codetable.h"
#include "kernel/element.h"
#include "kernel/sheet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static cad::ElementBuffers buffers;
    static cad::CodeTable codes;
    if (!buffers.points) {
        cad::allocate_element_buffers(buffers);
        cad::use_builtin_codes(codes);
    }
    cad::File f = cad::fuzz::mem_stream(cad::fuzz::as_view(data, size));
    if (!f) return 0;
    cad::ElementReader reader;
    cad::reader_open(reader, std::move(f));
    cad::Hooks hooks;
    std::FILE* log = cad::fuzz::null_log();

    std::size_t at = 0;  // where the next element starts in the input
    cad::walk_elements(reader, buffers, hooks, log, "HOJA.bin", [&](const cad::Element& e) {
        std::size_t points = std::size_t{e.point_count} * cad::kSlotSize;
        std::size_t refs = std::size_t{e.ref_count} * cad::kSlotSize;
        const std::uint8_t* p = data + at;
        if (size - at < cad::kHeadSize + cad::kExtentSize + points + refs ||
            std::memcmp(e.head, p, cad::kHeadSize) != 0 ||
            std::memcmp(e.extent, p + cad::kHeadSize, cad::kExtentSize) != 0 ||
            std::memcmp(e.points, p + cad::kHeadSize + cad::kExtentSize, points) != 0 ||
            std::memcmp(e.refs, p + cad::kHeadSize + cad::kExtentSize + points, refs) != 0)
            __builtin_trap();
        at += cad::kHeadSize + cad::kExtentSize + points + refs;

        // What every export asks of an element.
        cad::code_check(codes, e, log);
        cad::code_split(e.code);
        cad::out_of_sheet_check(41300000, 442450000, e, e.point_count, log);
        cad::element_text(e);
        char code[cad::kRefCodeSize + 1];
        for (int i = 0; i < e.ref_count; ++i) {
            cad::ref_table(e, i);
            cad::ref_record(e, i);
            cad::ref_code(e, i, code);
        }
    });
    // What is left is a cut element: less than a head, or less than its head declares.
    if (at > size) __builtin_trap();
    std::size_t left = size - at;
    if (left >= cad::kHeadSize) {
        const std::uint8_t* h = data + at;
        std::size_t whole = cad::kHeadSize + cad::kExtentSize +
                            (std::size_t{h[cad::kHeadRefCount]} + cad::load_u16(h + cad::kHeadPointCount)) * cad::kSlotSize;
        if (left >= whole) __builtin_trap();
    }
    return 0;
}
