// textio_mem_fuzz.cpp - any bytes as an exchange file read in bounded pieces
// from memory: the pieces hold every byte once, line ends as text mode gives
// them, none longer than its limit.
#include <string>

#include "fuzz/fuzz_support.h"
#include "quiran/textio.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte gives the piece limit; the rest is the file.
    std::size_t limit = size > 0 ? 1 + data[0] % 96 : 80;
    std::string_view file = size > 0 ? cad::fuzz::as_view(data + 1, size - 1) : std::string_view();
    cad::File f = cad::fuzz::mem_stream(file);
    if (!f) return 0;

    std::string text;  // the pieces put back together
    std::int64_t consumed = 0;
    cad::TextPiece piece;
    while (cad::read_piece(f.get(), limit, piece)) {
        if (piece.text.size() > limit || piece.consumed <= 0) __builtin_trap();
        consumed += piece.consumed;
        text += piece.text;
        if (piece.line_end) text += '\n';
    }
    // Text mode: CR LF reads as LF, every other byte as itself.
    std::string expected;
    for (std::size_t i = 0; i < file.size(); ++i)
        if (!(file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n')) expected += file[i];
    if (consumed != static_cast<std::int64_t>(file.size()) || text != expected) __builtin_trap();
    return 0;
}
