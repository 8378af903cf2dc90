// textio.h - reading the import's text files a bounded piece at a time, in text mode.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace cad {

/// One piece of a text file read as a line read of at most `limit`
/// characters: it stops after `limit` characters or after a line feed,
/// whichever comes first. A carriage return right before a line feed is
/// dropped, as text mode does.
struct TextPiece {
    std::string text;           ///< the characters read, the line feed not included
    bool line_end = false;      ///< the piece ended with a line feed
    bool hit_end = false;       ///< the read met the end of the file
    std::int64_t consumed = 0;  ///< bytes of the file this read consumed
};

/// Reads the next piece; false when nothing at all was left to read.
bool read_piece(std::FILE* f, std::size_t limit, TextPiece& piece);

/// A text file read a block at a time, for files read whole piece by piece:
/// the pieces are those read_piece gives on the stream.
struct TextReader {
    std::FILE* file = nullptr;
    std::unique_ptr<char[]> block;
    std::size_t pos = 0, end = 0;
};

/// Takes `f` (not owned) from its current position; false when memory is short.
bool reader_start(TextReader& r, std::FILE* f);
/// Goes back to the start of the file.
void reader_rewind(TextReader& r);
/// The next piece, as read_piece gives it.
bool read_piece(TextReader& r, std::size_t limit, TextPiece& piece);

}  // namespace cad
