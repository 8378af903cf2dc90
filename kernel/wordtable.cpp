// wordtable.cpp - a set of 64-bit words in one flat open-addressing array.
#include "kernel/wordtable.h"

#include <bit>

namespace cad {

namespace {

// The slot holding the word with these key bits, or the free slot where it
// goes. The search starts at the high bits of the key's product with an odd
// constant, which mix every key bit.
std::size_t probe(const WordTable& t, std::uint64_t key) {
    std::size_t mask = t.slots.size() - 1;
    int shift = 64 - std::countr_zero(t.slots.size());
    std::size_t i = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift);
    while (t.slots[i] != 0 && (t.slots[i] & t.key_mask) != key) i = (i + 1) & mask;
    return i;
}

void rehash(WordTable& t, std::size_t size) {
    std::vector<std::uint64_t> old(size, 0);
    old.swap(t.slots);
    for (std::uint64_t w : old)
        if (w != 0) t.slots[probe(t, w & t.key_mask)] = w;
}

}  // namespace

const std::uint64_t* word_find(const WordTable& t, std::uint64_t key) {
    if (t.slots.empty()) return nullptr;
    std::size_t i = probe(t, key & t.key_mask);
    return t.slots[i] != 0 ? &t.slots[i] : nullptr;
}

void word_reserve(WordTable& t, std::size_t count) {
    std::size_t size = t.slots.empty() ? 64 : t.slots.size();
    while (count > size / 4 * 3) size *= 2;
    if (size != t.slots.size()) rehash(t, size);
}

bool word_insert(WordTable& t, std::uint64_t word) {
    if ((t.used + 1) * 4 > t.slots.size() * 3) word_reserve(t, t.used + 1);
    std::size_t i = probe(t, word & t.key_mask);
    if (t.slots[i] != 0) return false;
    t.slots[i] = word;
    ++t.used;
    return true;
}

void word_clear(WordTable& t) {
    std::vector<std::uint64_t>().swap(t.slots);
    t.used = 0;
}

}  // namespace cad
