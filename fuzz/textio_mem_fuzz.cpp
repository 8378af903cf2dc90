// textio_mem_fuzz.cpp - any bytes as an exchange file read in bounded pieces
// from memory: the pieces hold every byte once, line ends as text mode gives
// them, none longer than its limit; the block reader gives the same pieces.
#include <string>

#include "fuzz/fuzz_support.h"
#include "quiran/textio.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte gives the piece limit; the rest is the file.
    std::size_t limit = size > 0 ? 1 + data[0] % 96 : 80;
    std::string_view file = size > 0 ? cad::fuzz::as_view(data + 1, size - 1) : std::string_view();
    cad::File f = cad::fuzz::mem_stream(file);
    if (!f) return 0;

    // The block reader gives the same pieces as the stream, on a stream of its own.
    cad::File g = cad::fuzz::mem_stream(file);
    cad::TextReader reader;
    if (!g || !cad::reader_start(reader, g.get())) return 0;

    std::string text;  // the pieces put back together
    std::int64_t consumed = 0;
    cad::TextPiece piece, block_piece;
    for (;;) {
        bool got = cad::read_piece(f.get(), limit, piece);
        bool block_got = cad::read_piece(reader, limit, block_piece);
        if (got != block_got || piece.text != block_piece.text || piece.line_end != block_piece.line_end ||
            piece.hit_end != block_piece.hit_end || piece.consumed != block_piece.consumed)
            __builtin_trap();
        if (!got) break;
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
