// refcat.cpp - the references file: municipality and reference keys to registered sheet codes.
#include "superficies/refcat.h"

#include <cstring>
#include <memory>

#include "kernel/codetable.h"
#include "kernel/platform.h"

namespace cad {

namespace {

constexpr int kPiece = 79;  // characters of one read of the file
constexpr std::size_t kWordKey = 7;
constexpr std::uint64_t kKeyBits = 0x00FFFFFFFFFFFFFFull;
constexpr std::size_t kWordCodes = 255;  // sheet codes a word can name

// The 7 bytes of a key in the low bits of a word.
std::uint64_t pack_key(std::string_view key) {
    std::uint64_t w = 0;
    for (std::size_t i = 0; i < kWordKey; ++i) w |= static_cast<std::uint64_t>(static_cast<unsigned char>(key[i])) << (8 * i);
    return w;
}

bool indexed(const RefIndex& index, std::string_view key) {
    if (key.size() == kWordKey && word_find(index.words, pack_key(key))) return true;
    return !index.others.empty() && index.others.find(key) != index.others.end();
}

// Position of `code` in the codes a word can name, adding it while there is
// room; kWordCodes when there is none. Lines of one sheet follow each other,
// so the last code is tried first.
std::size_t code_position(RefIndex& index, std::string_view code) {
    std::size_t n = index.codes.size();
    if (n > 0 && index.codes[n - 1] == code) return n - 1;
    for (std::size_t i = 0; i < n; ++i)
        if (index.codes[i] == code) return i;
    if (n == kWordCodes) return kWordCodes;
    index.codes.emplace_back(code);
    return n;
}

// Takes one piece of the file as a line: tokens 1-3 name municipality, key and sheet code.
void take_piece(RefIndex& index, char* piece, std::string_view municipality) {
    Tokens tok;
    tokenize(piece, tok, 3);  // stops at a NUL byte, as the line's text does
    if (std::string_view(tok.slot[0]) != municipality) return;
    std::string_view key(tok.slot[1]);
    if (indexed(index, key)) return;  // the first line wins
    std::string_view code = std::string_view(tok.slot[2]).substr(0, 7);
    if (key.size() == kWordKey) {
        std::size_t at = code_position(index, code);
        if (at < kWordCodes) {
            word_insert(index.words, pack_key(key) | static_cast<std::uint64_t>(at + 1) << 56);
            return;
        }
    }
    index.others.emplace(std::string(key), std::string(code));
}

// The file's bytes through a buffer of its own: one call per byte would
// cost more than the index.
struct ByteReader {
    std::FILE* f;
    std::size_t pos = 0, len = 0;
    char buf[1 << 16];
    int next() {
        if (pos == len) {
            len = std::fread(buf, 1, sizeof buf, f);
            pos = 0;
            if (len == 0) return EOF;
        }
        return static_cast<unsigned char>(buf[pos++]);
    }
};

}  // namespace

void refcat_build(RefIndex& index, std::FILE* f, std::string_view municipality) {
    word_clear(index.words);
    index.words.key_mask = kKeyBits;
    index.codes.clear();
    index.others.clear();
    // Room for a usual file's keys (some 24 bytes a line) from the start:
    // growing the table would hold the old and the new array at once.
    if (std::int64_t size = file_length(f); size > 0) word_reserve(index.words, static_cast<std::size_t>(size / 24));
    auto reader = std::make_unique<ByteReader>();
    reader->f = f;
    char piece[kPiece + 1];
    int n = 0;
    int ahead = EOF - 1;  // a byte read after a carriage return, not yet taken
    for (;;) {
        int c = ahead != EOF - 1 ? ahead : reader->next();
        ahead = EOF - 1;
        if (c == EOF) return;  // a piece cut by the end of the file is not examined
        if (c == '\r') {
            // Text mode: a carriage return right before a line feed is dropped.
            int next = reader->next();
            if (next == '\n')
                c = '\n';
            else if (next != EOF)
                ahead = next;
        }
        piece[n++] = static_cast<char>(c);
        if (c == '\n' || n == kPiece) {
            piece[n] = '\0';
            take_piece(index, piece, municipality);
            n = 0;
        }
    }
}

const std::string* refcat_lookup(const RefIndex& index, std::string_view key) {
    if (key.size() == kWordKey) {
        if (const std::uint64_t* w = word_find(index.words, pack_key(key))) return &index.codes[(*w >> 56) - 1];
    }
    if (index.others.empty()) return nullptr;
    auto hit = index.others.find(key);
    return hit == index.others.end() ? nullptr : &hit->second;
}

}  // namespace cad
