// wordtable.h - a set of 64-bit words in one flat open-addressing array.
#pragma once

#include <cstdint>
#include <vector>

namespace cad {

/// Words kept in a power-of-two array probed in line, at most three quarters
/// full. A word is found by its key bits (`key_mask`); the other bits carry
/// what the owner stores with it. The word 0 marks a free slot, so every
/// word put in must have key bits other than 0.
struct WordTable {
    std::vector<std::uint64_t> slots;
    std::size_t used = 0;
    std::uint64_t key_mask = ~0ull;
};

/// The word whose key bits equal those of `key`, or null.
const std::uint64_t* word_find(const WordTable& t, std::uint64_t key);
/// Adds `word` unless a word with its key bits is there (the first one stays);
/// true when added. std::bad_alloc when memory is short.
bool word_insert(WordTable& t, std::uint64_t word);
/// Makes room for `count` words without growing again.
void word_reserve(WordTable& t, std::size_t count);
/// Empties the table and releases its memory.
void word_clear(WordTable& t);

}  // namespace cad
