// sheetlist_mem_fuzz.cpp - any bytes as a sheet list and as a code table, read
// from memory: header, sheet lines, element-file names and sheet origins, then
// code lookups, which must answer the same from the cache as afresh.
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "kernel/codetable.h"
#include "kernel/export_run.h"
#include "kernel/sheet.h"

// The codes looked up at the end come partly from the sheet list read first, so one input drives
// both readers.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes = cad::fuzz::as_view(data, size);
    std::FILE* log = cad::fuzz::null_log();
    cad::Hooks hooks;
    // Fixed probes include the empty code and ones with * and ?; each sheet line adds a code from
    // its columns until the list holds 64.
    std::vector<std::string> codes = {"", "*", "018101", "145201", "0101010101", "1452??"};

    if (cad::File sheets = cad::fuzz::mem_stream(bytes)) {
        std::string header, line, base;
        if (cad::read_header_line(sheets.get(), header)) {
            // A header or sheet line longer than one record stops the run.
            if (header.size() > cad::kRecordSize) __builtin_trap();
            int huso = 0, escala = 0;
            cad::header_scale(header, log, huso, escala);
            // The second header character picks the modality, or a blank when the header is
            // shorter; each line is also tried as R and U.
            char modalidad = header.size() > 1 ? header[1] : ' ';
            while (cad::read_sheet_line(sheets.get(), line)) {
                if (line.size() > cad::kRecordSize) __builtin_trap();
                for (char m : {modalidad, 'R', 'U'}) cad::element_file_base(m, line, base);
                long ox = 0, oy = 0;
                cad::sheet_origin_cm(hooks, cad::columns(line, 2, 10), ox, oy);
                if (codes.size() < 64) codes.emplace_back(cad::columns(line, 1, 8));
            }
        }
    }

    if (cad::File table = cad::fuzz::mem_stream(bytes)) {
        cad::CodeTable t;
        cad::load_code_table_from(t, table.get());
        std::vector<int> cached;
        // The first pass lets the cache fill and the second takes answers from it.
        for (const auto& c : codes) cad::code_lookup(t, c);
        for (const auto& c : codes) cached.push_back(cad::code_lookup(t, c));
        for (std::size_t i = 0; i < codes.size(); ++i) {
            // Each code is then looked up with the cache emptied, and any answer differing from
            // the cached one stops the run.
            cad::code_cache_clear(t.cache);
            if (cad::code_lookup(t, codes[i]) != cached[i]) __builtin_trap();
        }
    }
    return 0;
}
