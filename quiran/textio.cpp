// textio.cpp - reading the import's text files a bounded piece at a time, in text mode.
#include "quiran/textio.h"

#include <stdio.h>

#include <algorithm>
#include <cstring>
#include <new>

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

namespace {

constexpr std::size_t kBlockSize = 1 << 16;

// Refills an exhausted block; false at the end of the file or on a read error.
bool refill(TextReader& r) {
    r.pos = 0;
    r.end = std::fread(r.block.get(), 1, kBlockSize, r.file);
    return r.end > 0;
}

}  // namespace

bool reader_start(TextReader& r, std::FILE* f) {
    r.file = f;
    r.pos = r.end = 0;
    if (!r.block) r.block.reset(new (std::nothrow) char[kBlockSize]);
    return r.block != nullptr;
}

void reader_rewind(TextReader& r) {
    std::fseek(r.file, 0, SEEK_SET);
    std::clearerr(r.file);
    r.pos = r.end = 0;
}

bool read_piece(TextReader& r, std::size_t limit, TextPiece& piece) {
    piece.text.clear();
    piece.line_end = false;
    piece.hit_end = false;
    piece.consumed = 0;
    std::size_t count = 0;  // characters read, the line feed included
    while (count < limit) {
        if (r.pos == r.end && !refill(r)) {
            piece.hit_end = true;
            break;
        }
        // The run of plain characters up to a line end, the limit or the block's end.
        const char* p = r.block.get() + r.pos;
        std::size_t want = std::min(r.end - r.pos, limit - count);
        const void* nl = std::memchr(p, '\n', want);
        std::size_t span = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - p) : want;
        const void* cr = std::memchr(p, '\r', span);
        if (cr) span = static_cast<std::size_t>(static_cast<const char*>(cr) - p);
        piece.text.append(p, span);
        r.pos += span;
        count += span;
        piece.consumed += static_cast<std::int64_t>(span);
        if (span == want) continue;
        char c = p[span];
        ++r.pos;
        ++piece.consumed;
        ++count;
        if (c == '\r') {
            if (r.pos < r.end || refill(r)) {
                if (r.block[r.pos] == '\n') {
                    ++r.pos;
                    ++piece.consumed;
                    c = '\n';
                }
            }
        }
        if (c == '\n') {
            piece.line_end = true;
            break;
        }
        piece.text.push_back(c);
    }
    return count > 0;
}

}  // namespace cad
