// output_file_test.cpp - outputs written beside their final name and moved over it; names kept in their folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kernel/output_file.h"
#include "testsupport/fixtures.h"

using namespace cad;
using namespace cad::test;

namespace {

// lstat does not follow the link, so this tells a link from the file it points to.
bool is_link(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

TEST(OutputFile, CommitReplacesDiscardKeepsAndALinkIsReplacedAsAName) {
    TempDir d;
    d.write("outside", "outside");
    ASSERT_EQ(::symlink(d.file("outside").c_str(), d.file("L").c_str()), 0);
    d.write("F", "old");
    struct Case {
        const char* name;
        bool commit;
        std::string want;
    } cases[] = {{"F", false, "old"}, {"F", true, "new"}, {"L", true, "new"}, {"N", false, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutputFile f;
        ASSERT_TRUE(output_create(f, d.file(c.name)));
        std::fputs("new", f.get());
        // Saved before commit or discard, which the check below needs. It is a full path, so the
        // folder prefix and its '/' are cut off.
        std::string temp = f.temp_name;
        if (c.commit)
            EXPECT_TRUE(close_checked(f));
        else
            output_discard(f);
        EXPECT_FALSE(d.exists(temp.substr(d.path.size() + 1)));
        if (c.want.empty())
            EXPECT_FALSE(d.exists(c.name));
        else
            EXPECT_EQ(d.read(c.name), c.want);
    }
    EXPECT_FALSE(is_link(d.file("L")));
    EXPECT_EQ(d.read("outside"), "outside");
}

TEST(OutputFile, AFailedWriteKeepsTheOldFileAndSaysWhy) {
    TempDir d;
    d.write("F", "old");
    {
        OutputFile f;
        ASSERT_TRUE(output_create(f, d.file("F")));
        FileSizeLimit limit(1000);
        // 200 writes of 10 bytes = 2000 bytes, past the 1000-byte limit, so the close reports the
        // failure and the reason text names the file.
        for (int i = 0; i < 200; ++i) std::fputs("0123456789", f.get());
        EXPECT_FALSE(close_checked(f));
        EXPECT_EQ(output_failure(f, "F"), "F: File too large");
    }
    EXPECT_EQ(d.read("F"), "old");
    // A handle that goes after a failed write drops its temporary too.
    {
        FileSizeLimit limit(1000);
        OutputFile f;
        ASSERT_TRUE(output_create(f, d.file("F")));
        // 200000 bytes written and the handle is destroyed without close_checked. Its temporary
        // must go and "old" must stay.
        for (int i = 0; i < 20000; ++i) std::fputs("0123456789", f.get());
    }
    EXPECT_EQ(d.read("F"), "old");
}

TEST(OutputFile, AFolderInThePlaceOfTheFinalNameIsRefusedAtOnce) {
    TempDir d;
    ::mkdir(d.file("D").c_str(), 0755);
    OutputFile f;
    EXPECT_FALSE(output_create(f, d.file("D")));
    EXPECT_EQ(output_failure(f, "D"), "D: Is a directory");
}

// The temporaries of a killed run are removed when the next run writes the
// same name; a live process's, other names' and odd names are kept.
TEST(OutputFile, LeftoversOfKilledRunsAreRemoved) {
    // The child exits at once and is reaped, so its pid names no live process when the temporaries
    // are judged.
    pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const std::string dead = std::to_string(child), live = std::to_string(::getpid());
    TempDir d;
    struct Case {
        std::string name;
        bool kept;
    } cases[] = {{"F.~" + dead + ".0", false}, {"F.~" + dead + ".12", false}, {"F.~" + live + ".7", true},
                 {"G.~" + dead + ".0", true},  {"F.~" + dead + ".x", true},   {"F.~" + dead, true},
                 {"F.~.0", true}};
    for (const Case& c : cases) d.write(c.name, "left");
    OutputFile f;
    ASSERT_TRUE(output_create(f, d.file("F")));
    EXPECT_TRUE(close_checked(f));
    for (const Case& c : cases) EXPECT_EQ(d.exists(c.name), c.kept) << c.name;
}

TEST(NameLeavesFolder, AbsoluteNamesAndParentComponents) {
    struct Case {
        const char* name;
        bool leaves;
    } cases[] = {{"SVK1200N", false}, {"sub/HOJA", false}, {"a..b", false}, {"...", false}, {"", false},
                 {"..", true},        {"../up", true},     {"a/../../b", true}, {"a\\..\\b", true},
                 {"/zz", true},       {"\\zz", true},      {"C:\\x", true},  {".. ", true}};
    for (const Case& c : cases) EXPECT_EQ(name_leaves_folder(c.name), c.leaves) << c.name;
}

}  // namespace
