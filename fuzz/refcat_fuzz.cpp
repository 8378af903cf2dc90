// refcat_fuzz.cpp - any bytes as the references file, read from memory into its index and looked up.
#include "fuzz/fuzz_support.h"
#include "kernel/platform.h"
#include "superficies/refcat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    cad::File f = cad::fuzz::mem_stream(cad::fuzz::as_view(data, size));
    if (!f) return 0;
    cad::RefIndex index;
    cad::refcat_build(index, f.get(), "123456");
    // Every key the index holds is found, and a few others are not.
    for (const auto& [key, code] : index.others)
        if (cad::refcat_lookup(index, key) != &code || code.size() > 7) __builtin_trap();
    for (std::uint64_t w : index.words.slots) {
        if (w == 0) continue;
        char key[7];
        for (int i = 0; i < 7; ++i) key[i] = static_cast<char>(w >> (8 * i));
        std::size_t at = (w >> 56) - 1;
        if (at >= index.codes.size() || cad::refcat_lookup(index, std::string_view(key, 7)) != &index.codes[at] ||
            index.codes[at].size() > 7)
            __builtin_trap();
    }
    cad::refcat_lookup(index, "3547107");
    cad::refcat_lookup(index, "");
    return 0;
}
