// codetable.cpp - feature-code table, pattern match, tokenizer and text helpers.
#include "kernel/codetable.h"

#include <bit>
#include <cstring>

namespace cad {

// Lookups answer with the 1-based position of the first matching entry, so the order of this list
// decides the number a code gets.
const char* const kBuiltinCodes[] = {
    "TPOL",   "TVIA",   "HOJAS",  "COTAS",  "PUNTOS", "010401", "010301", "010201", "010101",
    "010102", "013101", "018507", "018506", "028110", "028112", "030102", "030202", "030302",
    "032301", "033301", "037101", "037102", "037107", "038101", "038102", "060102", "060104",
    "060202", "060204", "060402", "060404", "060109", "061104", "067121", "068401", "108100",
    "108101", "108104", "111101", "111000", "111200", "111300", "115101", "115000", "115200",
    "115300", "120100", "120200", "120500", "120180", "120280", "120580", "125101", "125201",
    "125501", "140100", "140190", "140200", "140290", "140500", "140590", "145101", "145201",
    "145501", "160101", "160131", "160132", "160201", "160202", "160300", "161101", "167103",
    "167104", "167106", "167111", "167167", "167201", "168100", "168103", "168113", "168116",
    "168153", "168168", "189100", "189102", "189104", "189105", "189201", "189203", "189300",
    "189301", "189401", "189600", "189601", "189602", "189604", "189605", "189700", "189701",
    "189704", "189800", "189801", "189802", "189803", "189804", "999905",
};
const int kBuiltinCodeCount = sizeof kBuiltinCodes / sizeof kBuiltinCodes[0];
static_assert(sizeof kBuiltinCodes / sizeof kBuiltinCodes[0] == 106);

// The cache is cleared because its answers belong to the previous table; with loaded false,
// keyed_lookup scans this built-in list.
void use_builtin_codes(CodeTable& t) {
    t.entries.clear();
    t.loaded = false;
    code_cache_clear(t.cache);
}

// Starts from the built-in state to drop old entries and cached answers. loaded becomes true even
// for an empty stream, and then every non-empty code looks up as 0.
void load_code_table_from(CodeTable& t, std::FILE* f) {
    use_builtin_codes(t);
    std::string line;
    bool ended = false;  // an empty entry ends the table for the lookup
    while (read_text_line(f, line) == LineRead::Line) {
        // Lines after the first empty entry are still read to the end but ignored.
        if (ended) continue;
        Tokens tok;
        tokenize(line.data(), tok);
        // Only a line's first token counts; a blank line, or one of separators only, has no token
        // and so ends the table.
        std::string entry = tok.count > 0 ? std::string(tok.slot[0]) : std::string();
        if (entry.empty())
            ended = true;
        else
            t.entries.push_back(std::move(entry));
    }
    t.loaded = true;
}

void load_code_table(CodeTable& t, Hooks& hooks) {
    // The path follows the current directory, so a -C applied earlier decides which table is read.
    std::string path = current_directory() + "/CATASTRO.TAB";
    File f = open_existing(path, "r");
    if (!f) {
        use_builtin_codes(t);
        message_box(hooks,
                    format("ERROR no se pudo abrir la Tabla %s. Se utilizar\xE1n los c\xF3" "digos por defecto",
                           path.c_str()),
                    CodePage::Windows1252, "ERROR en CATASTRO.TAB");
        return;
    }
    load_code_table_from(t, f.get());
}

// Example: "0101*" against "010102" reaches '*' at index 4 and matches. "01" against "01*" fails,
// because a ends at index 2 before the '*' is seen.
bool wildcard_match(std::string_view a, std::string_view b) {
    for (std::size_t i = 0;; ++i) {
        if (i >= a.size()) return i >= b.size();
        if (i >= b.size()) return false;
        char x = a[i], y = b[i];
        if (x == '*' || y == '*') return true;
        if (x != '?' && y != '?' && x != y) return false;
    }
}

bool pattern_match(std::string_view code, std::string_view pattern) {
    // A pattern of "$" alone finds the empty substring in every code, so it matches anything.
    if (!pattern.empty() && pattern[0] == '$') return code.find(pattern.substr(1)) != std::string_view::npos;
    return wildcard_match(code, pattern);
}

void code_cache_clear(CodeCache& c) {
    c.keys.clear();
    c.values.clear();
    c.used = 0;
}

namespace {

constexpr std::size_t kCodeCacheMax = 65536;  // answers kept; the rest are looked up each time

// The code's bytes and its length in one word; 0 when it does not fit (never
// for an empty code, which the lookup answers first).
std::uint64_t code_key(std::string_view code) {
    // Key 0 marks a free slot. The length in the top byte keeps every non-empty key non-zero; for
    // example "AB" gives 2<<56 | 'B'<<8 | 'A'.
    if (code.size() > 7) return 0;
    std::uint64_t k = static_cast<std::uint64_t>(code.size()) << 56;
    for (std::size_t i = 0; i < code.size(); ++i)
        k |= static_cast<std::uint64_t>(static_cast<unsigned char>(code[i])) << (8 * i);
    return k;
}

std::size_t slot_of(std::uint64_t key, std::size_t mask) {
    // Multiplies by the 64-bit golden-ratio constant, then masks bits from 32 up; the mask needs a
    // power-of-two table size.
    key *= 0x9E3779B97F4A7C15ULL;
    return static_cast<std::size_t>(key >> 32) & mask;
}

// The slot holding `key`, or the free slot where it belongs.
std::size_t cache_probe(const CodeCache& c, std::uint64_t key) {
    // Precondition: keys is non-empty, since an empty vector would make the mask wrap.
    // keyed_lookup checks this first, and cache_put grows the table before probing.
    std::size_t mask = c.keys.size() - 1;
    std::size_t i = slot_of(key, mask);
    while (c.keys[i] != 0 && c.keys[i] != key) i = (i + 1) & mask;
    return i;
}

void cache_put(CodeCache& c, std::uint64_t key, int value) {
    // Once 65536 answers are stored, new codes are still answered but not kept.
    if (c.used >= kCodeCacheMax) return;
    // Kept at most half full, so probes stay short and always end.
    if ((c.used + 1) * 2 > c.keys.size()) {
        std::vector<std::uint64_t> old_keys = std::move(c.keys);
        std::vector<int> old_values = std::move(c.values);
        std::size_t size = old_keys.empty() ? 256 : old_keys.size() * 2;
        c.keys.assign(size, 0);
        c.values.assign(size, 0);
        for (std::size_t i = 0; i < old_keys.size(); ++i) {
            if (old_keys[i] == 0) continue;
            std::size_t j = cache_probe(c, old_keys[i]);
            c.keys[j] = old_keys[i];
            c.values[j] = old_values[i];
        }
    }
    std::size_t i = cache_probe(c, key);
    c.keys[i] = key;
    c.values[i] = value;
    // cache_put is only reached after a probe that missed, so each key is counted once.
    ++c.used;
}

}  // namespace

namespace {

// The lookup of a code whose cache key (0: not cached) is known.
int keyed_lookup(CodeTable& t, std::string_view code, std::uint64_t key) {
    // Skipping the probe on an empty cache avoids a mask built from size 0.
    if (key != 0 && !t.cache.keys.empty()) {
        std::size_t i = cache_probe(t.cache, key);
        if (t.cache.keys[i] == key) return t.cache.values[i];
    }
    int found = 0;
    // The scan stops at the first match, so an earlier, wider pattern hides any later entry that
    // would also match.
    if (t.loaded) {
        for (std::size_t i = 0; i < t.entries.size() && !found; ++i)
            if (pattern_match(code, t.entries[i])) found = static_cast<int>(i) + 1;
    } else {
        for (int i = 0; i < kBuiltinCodeCount && !found; ++i)
            if (pattern_match(code, kBuiltinCodes[i])) found = i + 1;
    }
    // The lookup is pure, so caching per distinct code gives identical results.
    if (key != 0) cache_put(t.cache, key, found);
    return found;
}

}  // namespace

int code_lookup(CodeTable& t, std::string_view code) {
    // An empty code counts as found at the first entry, whichever table is in force.
    if (code.empty()) return 1;
    return keyed_lookup(t, code, code_key(code));
}

int element_code_lookup(CodeTable& t, const Element& e) {
    if (e.code_len == 0) return 1;
    // The same word as code_key: bytes after the code are zero.
    std::uint64_t key = 0;
    // read_head leaves the code's bytes after its NUL zeroed and at most 7 long. Copying the eight
    // code bytes therefore gives the same word that code_key builds from the text.
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&key, e.code, sizeof key);
    } else {
        for (int i = 0; i < kCodeFieldSize; ++i)
            key |= static_cast<std::uint64_t>(static_cast<unsigned char>(e.code[i])) << (8 * i);
    }
    // The length goes into the top byte, which the 7-byte code always leaves zero.
    key |= static_cast<std::uint64_t>(e.code_len) << 56;
    return keyed_lookup(t, element_code(e), key);
}

bool code_check(CodeTable& t, const Element& e, std::FILE* log) {
    bool logged = false;
    if (element_code_lookup(t, e) == 0) {
        std::fprintf(log, "C\xA2" "digo erroneo >%s<\n", e.code);
        logged = true;
    }
    for (int i = 0; i < e.ref_count; ++i) {
        // Only references whose ref_table is 1 carry a code to check; one whose ref_code gives
        // length 0 is skipped.
        if (ref_table(e, i) != 1) continue;
        char code[7];
        int n = ref_code(e, i, code);
        if (n != 0 && code_lookup(t, {code, static_cast<std::size_t>(n)}) == 0) {
            std::fprintf(log, "C\xA2" "digo erroneo <%s>\n", code);
            logged = true;
        }
    }
    return logged;
}

// Example: `A, "B C" D` gives the tokens A, B C and D. Each separator and quote is overwritten
// with NUL.
void tokenize(char* line, Tokens& t, int wanted) {
    if (wanted > Tokens::kMax) wanted = Tokens::kMax;
    char* end = line + std::strlen(line);
    // Slots up to wanted start at the line's end, so a missing token reads as an empty string.
    for (int i = 0; i < wanted; ++i) t.slot[i] = end;
    t.count = 0;
    char* p = line;
    bool in_token = false;
    while (*p && t.count < Tokens::kMax) {
        char c = *p;
        if (c == '\n' || c == ' ' || c == ',') {
            *p++ = '\0';
            in_token = false;
            // The separator after the last wanted token is still overwritten with NUL before the
            // scan stops.
            if (t.count == wanted) break;
        } else if (c == '"') {
            if (t.count == wanted) {  // the quote still ends the token before it
                *p = '\0';
                break;
            }
            *p++ = '\0';
            t.slot[t.count++] = p;
            while (*p && *p != '"') ++p;
            // An unclosed quote runs to the end of the line.
            if (*p == '"') *p++ = '\0';
            in_token = false;
            if (t.count == wanted) break;
        } else {
            // Once the wanted tokens are taken, the start of a further token ends the scan without
            // changing the line.
            if (!in_token && t.count == wanted) break;
            if (!in_token) {
                t.slot[t.count++] = p;
                in_token = true;
                // The 127th token runs to the end of the line.
                if (t.count == Tokens::kMax) break;
            }
            ++p;
        }
    }
}

char* trim(char* text) {
    char* p = text;
    while (*p == ' ') ++p;
    // The move copies the NUL too, so the text stays terminated.
    if (p != text) std::memmove(text, p, std::strlen(p) + 1);
    std::size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ') text[--n] = '\0';
    return text;
}

std::string_view trim_view(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ') ++b;
    while (e > b && text[e - 1] == ' ') --e;
    return text.substr(b, e - b);
}

void substring(const char* source, char* dest, int position, int length) {
    dest[0] = '\0';
    // Example: "ABCDE" from position 2 with length 10 takes min(5 - 1, 10) = 4 bytes, giving
    // "BCDE". A position past the end gives an empty text.
    if (position < 1 || length <= 0) return;
    std::size_t n = std::strlen(source);
    if (static_cast<std::size_t>(position) > n) return;
    std::size_t take = std::min(n - (position - 1), static_cast<std::size_t>(length));
    std::memcpy(dest, source + position - 1, take);
    dest[take] = '\0';
}

}  // namespace cad
