// textio.cpp - reading the import's text files a bounded piece at a time, in text mode.
#include "quiran/textio.h"

#include <stdio.h>

namespace cad {

// The stream belongs to one run and one thread: characters are taken without
// the stream lock, which is most of the cost of a locked getc per character.
bool read_piece(std::FILE* f, std::size_t limit, TextPiece& piece) {
    piece.line_end = false;
    piece.hit_end = false;
    piece.consumed = 0;
    // Characters gather in a block on the stack and go to the text a block
    // at a time, not one push_back per character.
    char block[512];
    std::size_t held = 0;
    piece.text.clear();
    std::size_t count = 0;  // characters read, the line feed included
    while (count < limit) {
        int c = getc_unlocked(f);
        if (c == EOF) {
            piece.hit_end = true;
            break;
        }
        ++piece.consumed;
        if (c == '\r') {
            int next = getc_unlocked(f);
            if (next == '\n') {
                ++piece.consumed;
                c = '\n';
            } else if (next != EOF) {
                std::ungetc(next, f);
            }
        }
        ++count;
        if (c == '\n') {
            piece.line_end = true;
            break;
        }
        if (held == sizeof block) {
            piece.text.append(block, held);
            held = 0;
        }
        block[held++] = static_cast<char>(c);
    }
    piece.text.append(block, held);
    return count > 0;
}

}  // namespace cad
