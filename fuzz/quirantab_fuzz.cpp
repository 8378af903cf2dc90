// quirantab_fuzz.cpp - any bytes as QUIRAN.TAB, loaded from memory and looked up.
#include <cstdio>

#include "fuzz/fuzz_support.h"
#include "kernel/platform.h"
#include "quiran/tab.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    cad::File in = cad::fuzz::mem_stream(cad::fuzz::as_view(data, size));
    if (!in) return 0;
    cad::TranslationTable t;
    cad::load_translation_table_from(t, in.get(), cad::fuzz::null_log());
    for (const char* code : {"018501", "", "*", "?", "$", "0101010101", "145201"}) cad::translate_code(t, code);
    return 0;
}
