// Tests of pattern matching, the code table, the code check and the text helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/codetable.h"
#include "testsupport/fixtures.h"

using namespace cad;
using namespace cad::test;

TEST(PatternMatch, Cases) {
    struct Case {
        const char* code;
        const char* pattern;
        bool match;
    } cases[] = {
        {"145201", "145201", true}, {"14520", "145201", false}, {"14520", "1452*", true},
        {"145201", "1452??", true}, {"145201", "14*", true},     {"140", "14*", true},
        {"14", "14*", false},       {"145201", "$52", true},     {"125201", "$52", true},
        {"TPOL2052-X", "$52", true}, {"145101", "$52", false},   {"*", "TPOL", true},
        {"14?201", "145201", true}, {"1452011", "145201", false}, {"", "", true},
        {"145201", "", false},      {"", "$", true},
    };
    // As the cases show, '?' on either side matches any one character, and a trailing '*' needs at
    // least one more character, so "14" does not match "14*".
    for (const auto& c : cases) EXPECT_EQ(pattern_match(c.code, c.pattern), c.match) << c.code << " ~ " << c.pattern;
}

TEST(CodeTable, BuiltInListWhenTheTableIsMissing) {
    TempDir d;
    ChangeDir cd(d.path);
    RecordingFrontEnd fe;
    Hooks hooks{&fe};
    CodeTable t;
    // With no CATASTRO.TAB in the working directory, one message with its caption is shown and the
    // built-in list is used instead.
    load_code_table(t, hooks);
    ASSERT_EQ(fe.messages.size(), 1u);
    EXPECT_EQ(fe.messages[0], "ERROR no se pudo abrir la Tabla " + d.path +
                                  "/CATASTRO.TAB. Se utilizar\xE1n los c\xF3" "digos por defecto");
    EXPECT_EQ(fe.captions[0], "ERROR en CATASTRO.TAB");
    // The lookup gives a 1-based index into the list, or 0 when no entry matches.
    EXPECT_EQ(code_lookup(t, "TPOL"), 1);
    EXPECT_EQ(code_lookup(t, "145201"), 63);
    EXPECT_EQ(code_lookup(t, "999905"), 106);
    EXPECT_EQ(code_lookup(t, "145202"), 0);
    EXPECT_EQ(code_lookup(t, "*"), 1);
    EXPECT_EQ(code_lookup(t, ""), 1);
}

TEST(CodeTable, LoadedTableStopsAtTheFirstEmptyEntry) {
    TempDir d;
    // Line ends may be CR LF; a quoted entry keeps its blank, words after the first token are
    // ignored, and the empty third line ends the table.
    d.write("CATASTRO.TAB", "1452?? parcelas\r\n\"14 52\" entre comillas\n\n999999\nsin fin de linea");
    ChangeDir cd(d.path);
    RecordingFrontEnd fe;
    Hooks hooks{&fe};
    CodeTable t;
    load_code_table(t, hooks);
    EXPECT_TRUE(fe.messages.empty());
    EXPECT_EQ(t.entries, (std::vector<std::string>{"1452??", "14 52"}));
    EXPECT_EQ(code_lookup(t, "145299"), 1);
    EXPECT_EQ(code_lookup(t, "14 52"), 2);
    // An entry after the empty line is never loaded, so its code finds nothing.
    EXPECT_EQ(code_lookup(t, "999999"), 0);  // after the empty line: never consulted
    // The same code looked up twice must give the same index, whether walked or cached.
    EXPECT_EQ(code_lookup(t, "145299"), 1);  // answered again from the cache
}

TEST(CodeTable, LastLineWithoutLineEndIsNotLoadedAndLongTablesKeepEveryEntry) {
    TempDir d;
    std::string tab;
    for (int i = 0; i < 1500; ++i) tab += std::to_string(100000 + i) + "\n";
    // The last line has no line end, so "777777" is left out; the 16-character entry is kept
    // whole.
    tab += "ABCDEFGHIJKLMNOP\n777777";
    d.write("t", tab);
    File f = open_existing(d.file("t"), "r");
    CodeTable t;
    load_code_table_from(t, f.get());
    // All 1500 numbered lines plus the long entry are loaded, with no cap at any smaller count.
    EXPECT_EQ(t.entries.size(), 1501u);
    EXPECT_EQ(code_lookup(t, "101499"), 1500);
    EXPECT_EQ(code_lookup(t, "ABCDEFGHIJKLMNOP"), 1501);
    EXPECT_EQ(code_lookup(t, "777777"), 0);
}

// The lookup cache keys codes by their bytes and length: codes that differ
// only in length or in a last byte, codes past the cache's limit and codes
// too long to be cached all answer as the table walk does, every time.
TEST(CodeTable, CachedAnswersEqualTheWalkOverManyCodes) {
    CodeTable t;
    use_builtin_codes(t);
    // The lambda is the reference answer: a linear walk of the built-in list, first match wins,
    // with a 1-based index or 0.
    auto walked = [](std::string_view code) {
        for (int i = 0; i < kBuiltinCodeCount; ++i)
            if (pattern_match(code, kBuiltinCodes[i])) return i + 1;
        return 0;
    };
    std::vector<std::string> codes = {"1",       "14",      "145201", "1452010", "14520",  "TPOL",
                                      "TPOL\x01", "TPOLX",   "*",      "1?",      "14520?", "14520123",
                                      "ABCDEFGHIJ", "999905", "\xff\xff\xff\xff\xff\xff\xff"};
    // 70000 extra codes push the lookups past the cache's limit, and the second pass re-asks every
    // code once it has been cached or evicted.
    for (int i = 0; i < 70000; ++i) codes.push_back(std::to_string(100000 + i * 13));
    for (int pass = 0; pass < 2; ++pass)
        for (const std::string& c : codes) ASSERT_EQ(code_lookup(t, c), walked(c)) << c << " pass " << pass;
}

TEST(CodeCheck, LogsTheElementCodeAndCodeReferences) {
    TempDir d;
    // The element's own code 145202 is absent from the built-in list; its references cover table 1
    // with a bad code, table 1 with no code, table 2 with a code, and table 1 with a good code.
    d.write("h.bin", element_file({line("145202", {1, 2, 3}, {{1, 5, "999999"}, {1, 6, ""}, {2, 7, "888888"}, {1, 8, "145201"}})}));
    ElementBuffers b;
    allocate_element_buffers(b);
    ElementReader r;
    reader_open(r, open_existing(d.file("h.bin"), "rb"));
    Element e;
    read_head(r, e);
    read_body(r, e, b);
    CodeTable t;
    use_builtin_codes(t);
    File log = create_file(d.file("log"), "w");
    EXPECT_TRUE(code_check(t, e, log.get()));
    // The log is closed so its bytes are flushed before the file is read back.
    log.reset();
    // Only table-1 references with a code are checked.
    EXPECT_EQ(d.read("log"), "C\xA2" "digo erroneo >145202<\nC\xA2" "digo erroneo <999999>\n");
}

namespace {
std::vector<std::string> tokens(const char* text) {
    // tokenize writes into the text it splits, so it gets a writable copy.
    std::string buf(text);
    Tokens t;
    tokenize(buf.data(), t);
    std::vector<std::string> out(t.slot, t.slot + t.count);
    // Every slot past the last token, up to kMax, must be an empty string rather than stale data.
    for (int i = t.count; i < Tokens::kMax; ++i) EXPECT_STREQ(t.slot[i], "");
    return out;
}
}  // namespace

TEST(Tokenizer, Cases) {
    using V = std::vector<std::string>;
    EXPECT_EQ(tokens(""), V{});
    EXPECT_EQ(tokens("  ,, "), V{});
    EXPECT_EQ(tokens("@7 PK12"), (V{"@7", "PK12"}));
    // Blanks, commas and newlines separate tokens, and a tab does not.
    EXPECT_EQ(tokens("a,b\nc\td"), (V{"a", "b", "c\td"}));
    EXPECT_EQ(tokens("\"14 52\" descripcion"), (V{"14 52", "descripcion"}));
    // A quote with no closing quote takes the rest of the line, commas included.
    EXPECT_EQ(tokens("x \"sin cierre, hasta el final"), (V{"x", "sin cierre, hasta el final"}));
    std::string many;
    for (int i = 0; i < 130; ++i) many += "t" + std::to_string(i) + " ";
    V got = tokens(many.c_str());
    ASSERT_EQ(got.size(), 127u);
    // Only 127 slots exist, so the last one holds the remainder of the line verbatim, trailing
    // blank included.
    EXPECT_EQ(got[126], "t126 t127 t128 t129 ");  // the last token runs to the end
}

TEST(Tokenizer, FirstTokensAsTheWholeSplit) {
    // Splitting off only the first tokens gives them as the whole split does,
    // a quote right after a token included.
    const char* lines[] = {"",         "123456 0000101 VK1200S\n", "abc\"def\" ghi", "\"a b\"\"c\" d",
                           ",,x,y,,z", "\"sin cierre",              "uno",           "a \"b\" c \"d"};
    for (const char* line : lines) {
        std::vector<std::string> whole = tokens(line);
        for (int wanted = 1; wanted <= 4; ++wanted) {
            std::string buf(line);
            Tokens t;
            // The third argument limits the split to the first tokens wanted; the slots past the
            // tokens found must still be empty.
            tokenize(buf.data(), t, wanted);
            std::size_t n = std::min<std::size_t>(whole.size(), static_cast<std::size_t>(wanted));
            ASSERT_EQ(t.count, static_cast<int>(n)) << line << " " << wanted;
            for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(t.slot[i], whole[i]) << line << " " << wanted;
            for (int i = t.count; i < wanted; ++i) EXPECT_STREQ(t.slot[i], "") << line << " " << wanted;
        }
    }
}

TEST(TextHelpers, TrimAndSubstring) {
    char a[] = "   dos  palabras   ";
    EXPECT_STREQ(trim(a), "dos  palabras");
    char b[] = "      ";
    EXPECT_STREQ(trim(b), "");
    // Only blanks are trimmed, so the leading tab stays.
    EXPECT_EQ(trim_view("\t x "), "\t x");
    char out[8];
    // The start position is 1-based: starting at 3 with length 4 gives "CDEF".
    substring("ABCDEFGHIJ", out, 3, 4);
    EXPECT_STREQ(out, "CDEF");
    // A length that runs past the end is clipped to what is left.
    substring("ABC", out, 2, 7);
    EXPECT_STREQ(out, "BC");
    // A start beyond the end gives an empty result.
    substring("ABC", out, 4, 2);
    EXPECT_STREQ(out, "");
}
