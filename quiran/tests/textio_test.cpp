// Tests of the import's piece readers: the block reader gives the stream's pieces across block ends.
#include <gtest/gtest.h>

#include "quiran/textio.h"
#include "testsupport/fixtures.h"

using namespace cad;
using namespace cad::test;

namespace {

constexpr std::size_t kBlock = 1 << 16;

// Line ends and lone carriage returns that straddle the first block's end.
TEST(TextReader, PiecesEqualTheStreamsAcrossBlockEnds) {
    struct Case {
        const char* name;
        std::string tail;  // bytes from the last byte of the first block on
        std::size_t limit;
    } cases[] = {
        {"CR LF across the end", "\r\nNEXT\r\n", 80},
        {"lone CR at the end", "\rX\r\n", 80},
        {"CR as the last byte of the file", "\r", 80},
        {"LF at the end", "\nZ", 80},
        {"limit met at the end", "ABCDEFGH\r\nI", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file;
        while (file.size() + 81 < kBlock - 1) file += std::string(78, 'a') + "\r\n";
        file += std::string(kBlock - 1 - file.size(), 'b') + c.tail + std::string(200, 'c') + "\r\n";
        if (std::string(c.name) == "CR as the last byte of the file") file = std::string(kBlock - 1, 'd') + "\r";
        TempDir d;
        d.write("E", file);
        File stream = open_existing(d.file("E"), "r");
        File blocks = open_existing(d.file("E"), "r");
        TextReader reader;
        ASSERT_TRUE(reader_start(reader, blocks.get()));
        TextPiece want, got;
        for (int n = 0;; ++n) {
            bool w = read_piece(stream.get(), c.limit, want);
            bool g = read_piece(reader, c.limit, got);
            ASSERT_EQ(w, g) << "piece " << n;
            if (!w) break;
            ASSERT_EQ(want.text, got.text) << "piece " << n;
            ASSERT_EQ(want.line_end, got.line_end) << "piece " << n;
            ASSERT_EQ(want.hit_end, got.hit_end) << "piece " << n;
            ASSERT_EQ(want.consumed, got.consumed) << "piece " << n;
        }
        // A rewind reads the file again from its first piece.
        reader_rewind(reader);
        ASSERT_TRUE(read_piece(reader, c.limit, got));
        std::rewind(stream.get());
        ASSERT_TRUE(read_piece(stream.get(), c.limit, want));
        EXPECT_EQ(want.text, got.text);
    }
}

}  // namespace
