// streets_mem_fuzz.cpp - any bytes as a streets file and attribute records,
// read from memory and filled: no filled record has a zero byte in its 80.
#include <algorithm>
#include <cstring>

#include "atributos/atributos.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first two bytes give the length of the streets part; the rest are records.
    std::string_view bytes = cad::fuzz::as_view(data, size);
    std::size_t n = size >= 2 ? (data[0] | data[1] << 8) : 0;
    std::string_view rest = bytes.substr(std::min<std::size_t>(size, 2));
    n = std::min(n, rest.size());
    cad::File streets_file = cad::fuzz::mem_stream(rest.substr(0, n));
    if (!streets_file) return 0;
    cad::StreetIndex streets;
    cad::load_streets(streets_file.get(), streets);
    for (const auto& [code, s] : streets)
        if (std::strlen(s.short_text) > 7 || std::strlen(s.long_text) > 59) __builtin_trap();

    // Records of at most 83 characters, as the fill takes them, filled and refilled.
    std::string_view records = rest.substr(n);
    while (!records.empty()) {
        std::size_t len = std::min<std::size_t>(records.find('\n'), 83);
        len = std::min(len, records.size());
        char rec[85] = {};
        std::memcpy(rec, records.data(), len);
        for (bool refill : {false, true}) {
            cad::fill_record(rec, streets, refill);
            if (std::memchr(rec, 0, 80)) __builtin_trap();
        }
        records.remove_prefix(std::min(records.size(), len + 1));
    }
    return 0;
}
