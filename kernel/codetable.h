// codetable.h - feature-code table, pattern match, tokenizer and text helpers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/element.h"
#include "kernel/frontend.h"

namespace cad {

/// Lookups already answered, by code: an open-addressing table whose key is
/// the code's bytes (at most 7) and length packed into 64 bits, so a lookup
/// allocates nothing and hashes one word. Longer codes are not cached.
struct CodeCache {
    std::vector<std::uint64_t> keys;  ///< 0: a free slot; a size of a power of two
    std::vector<int> values;
    std::size_t used = 0;
};
/// Forgets every answer.
void code_cache_clear(CodeCache& c);

/// Valid feature codes: the loaded CATASTRO.TAB or the built-in list.
struct CodeTable {
    std::vector<std::string> entries;  ///< loaded entries up to the first empty one
    bool loaded = false;               ///< true: the loaded table is in force
    CodeCache cache;                   ///< lookups already answered
};

/// Loads CATASTRO.TAB from the current directory; when it cannot be opened
/// shows the message and puts the built-in list in force.
void load_code_table(CodeTable& t, Hooks& hooks);
/// Loads the table from an open text stream (used by load_code_table).
void load_code_table_from(CodeTable& t, std::FILE* f);
/// Puts the built-in list in force.
void use_builtin_codes(CodeTable& t);

/// 1-based index of the first entry matching the code, 0 when none; an empty
/// code gives 1.
int code_lookup(CodeTable& t, std::string_view code);
/// code_lookup of an element's code, keyed on its zero-filled code bytes.
int element_code_lookup(CodeTable& t, const Element& e);

/// Character-by-character match: '*' in either text ends it with a match,
/// '?' in either matches one character, otherwise the characters must be
/// equal and both texts must end together.
bool wildcard_match(std::string_view a, std::string_view b);

/// wildcard_match, or with a leading '$' in the pattern a substring search.
bool pattern_match(std::string_view code, std::string_view pattern);

/// Logs the element's code and each code reference's code that the table
/// does not hold; true when it logged a line.
bool code_check(CodeTable& t, const Element& e, std::FILE* log);

/// Tokens of a line split in place: blank, comma and line feed separate,
/// double quotes group. Unused slots point at the line's terminating NUL.
struct Tokens {
    static constexpr int kMax = 127;
    int count = 0;
    const char* slot[kMax];
};
/// Splits the line. With `wanted` below kMax only the first `wanted` tokens
/// are split off and only their slots are set: the rest of the line is left
/// as it stands.
void tokenize(char* line, Tokens& t, int wanted = Tokens::kMax);

/// Removes leading and trailing blanks in place; returns the text.
char* trim(char* text);
/// The text without leading and trailing blanks.
std::string_view trim_view(std::string_view text);

/// At most `length` characters of `source` from the 1-based `position` into
/// `dest` (room for length + 1), always NUL-terminated.
void substring(const char* source, char* dest, int position, int length);

/// The 106 built-in codes, in lookup order.
extern const char* const kBuiltinCodes[];
extern const int kBuiltinCodeCount;

}  // namespace cad
