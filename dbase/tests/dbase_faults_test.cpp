// dbase_faults_test.cpp - locks between runs, appends cut by a kill, failed writes, batches and the block cache.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <random>
#include <thread>

#include "dbase/dbase.h"
#include "testsupport/dbf_fixture.h"
#include "testsupport/dbfread.h"
#include "testsupport/fixtures.h"

namespace cad {
namespace {

using test::dbf_record;
using test::dbf_table;
using test::FieldDef;
using test::TempDir;

const std::vector<FieldDef> kFields = {{"REGISTRO", 'N', 10}, {"MANZANA", 'C', 5}, {"NOTA", 'C', 20}};
constexpr std::size_t kHeader = 32 + 3 * 32 + 1;
constexpr std::size_t kRecord = 1 + 10 + 5 + 20;

// A letter and a number: "n12" (built without operator+, which GCC 12 warns about here).
std::string tagged(char c, long k) {
    std::string s = std::to_string(k);
    s.insert(s.begin(), c);
    return s;
}

std::string row(long k, const std::string& nota = "") {
    return dbf_record(kFields, {std::to_string(k), "00012", nota.empty() ? tagged('n', k) : nota});
}

std::string table_of(long n) {
    std::vector<std::string> recs;
    for (long k = 1; k <= n; ++k) recs.push_back(row(k));
    return dbf_table(kFields, recs);
}

DbfTable table_in(const TempDir& d, const std::string& name, bool read_only = false, int wait_ms = 100) {
    DbfTable t;
    t.directory = d.path;
    t.file_name = name;
    t.read_only = read_only;
    t.lock_wait_ms = wait_ms;
    return t;
}

void put_row(DbfTable& t, long k, const std::string& nota = "") {
    dbf_blank_record(t);
    ASSERT_EQ(dbf_put_field(t, "REGISTRO", k, 'L'), 0);
    ASSERT_EQ(dbf_put_field(t, "MANZANA", "00012", 'S'), 0);
    ASSERT_EQ(dbf_put_field(t, "NOTA", nota.empty() ? tagged('n', k) : nota, 'S'), 0);
}

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The record count python3-dbfread finds, and whether its records are 1..n in order.
std::string dbfread_count(const std::string& path) {
    std::string dump = test::dbfread_dump(path);
    std::size_t at = dump.find("\"numrecords\": ");
    return at == std::string::npos ? dump : dump.substr(at + 14, dump.find('}', at) - at - 14);
}

// The record count GDAL reads (ogrinfo's feature count).
std::string ogr_count(const std::string& path) {
    test::Result r = test::run_program("/usr/bin/ogrinfo", {"-ro", "-so", "-al", path}, "/tmp");
    std::size_t at = r.out.find("Feature Count: ");
    if (at == std::string::npos) return r.out + r.err;
    return r.out.substr(at + 15, r.out.find('\n', at) - at - 15);
}

// ---------------------------------------------------------------------------
// Locks: a writer excludes every other run of the table, readers share it.

TEST(DbfLocks, WritersExcludeReadersShare) {
    TempDir d;
    d.write("T.DBF", table_of(3));
    struct Case {
        const char* what;
        bool first_read_only, second_read_only;
        int second;  // dbf_open of the second while the first is open
    } cases[] = {
        {"writer then writer", false, false, -2},
        {"writer then reader", false, true, -2},
        {"reader then writer", true, false, -2},
        {"reader then reader", true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DbfTable first = table_in(d, "T", c.first_read_only), second = table_in(d, "T", c.second_read_only);
        ASSERT_EQ(dbf_open(first), 0);
        EXPECT_EQ(dbf_open(second), c.second);
        EXPECT_EQ(dbf_is_open(second), c.second == 0);
        if (c.second == -2) {
            EXPECT_NE(dbf_busy_text(second).find("esta en uso por otro proceso"), std::string::npos);
        }
        dbf_close(first);
        // Once the first is closed the second gets the table.
        EXPECT_EQ(dbf_open(second), 0);
        dbf_close(second);
    }
    EXPECT_EQ(d.read("T.DBF"), table_of(3));  // nothing written, nothing left beside it
    EXPECT_EQ(names_in(d.path), std::vector<std::string>{"T.DBF"});
}

// Two writers at once: the second waits for the first and appends after its
// records; none is lost, none interleaved.
TEST(DbfLocks, SecondWriterWaitsAndLosesNothing) {
    TempDir d;
    d.write("T.DBF", table_of(0));
    std::atomic<bool> first_has_it{false};
    std::thread first([&] {
        DbfTable t = table_in(d, "T");
        t.batched = true;
        bool opened = dbf_open(t) == 0;
        first_has_it = true;
        ASSERT_TRUE(opened);
        for (long k = 1; k <= 3000; ++k) {
            put_row(t, k, "primero");
            ASSERT_EQ(dbf_append_record(t), 0);
            if (k == 1500) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        ASSERT_EQ(dbf_flush(t), 0);
        dbf_close(t);
    });
    while (!first_has_it) std::this_thread::yield();
    DbfTable t = table_in(d, "T", false, 20000);
    ASSERT_EQ(dbf_open(t), 0);
    EXPECT_EQ(t.record_count, 3000);  // it opened only after the first closed
    for (long k = 3001; k <= 4000; ++k) {
        put_row(t, k, "segundo");
        ASSERT_EQ(dbf_append_record(t), 0);
    }
    dbf_close(t);
    first.join();
    std::vector<std::string> recs;
    for (long k = 1; k <= 4000; ++k) recs.push_back(row(k, k <= 3000 ? "primero" : "segundo"));
    EXPECT_EQ(d.read("T.DBF"), dbf_table(kFields, recs));
}

// ---------------------------------------------------------------------------
// A table left by a killed append: read by its count, mended by the next append.

TEST(DbfRepair, RecordsPastTheCountAreReadByCountAndCutByTheNextAppend) {
    TempDir d;
    std::string three = table_of(3);
    std::string body = three.substr(0, three.size() - 1);  // without the end byte
    struct Case {
        const char* what;
        std::string file;
    } cases[] = {
        {"a whole record past the count, end byte after it", body + row(99) + "\x1A"},
        {"a whole record past the count, no end byte", body + row(99)},
        {"a cut record past the count", body + row(99).substr(0, 7)},
        {"two records and a cut one past the count", body + row(98) + row(99) + row(97).substr(0, 30)},
        {"the end byte only", three},
        {"no end byte", body},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        d.write("T.DBF", c.file);
        EXPECT_EQ(dbfread_count(d.file("T.DBF")), "3");
        EXPECT_EQ(ogr_count(d.file("T.DBF")), "3");
        DbfTable t = table_in(d, "T");
        ASSERT_EQ(dbf_open(t), 0);
        EXPECT_EQ(t.record_count, 3);
        EXPECT_EQ(dbf_read_record(t, 4), -1);
        EXPECT_EQ(dbf_find_record(t, 99), 0);
        put_row(t, 4);
        ASSERT_EQ(dbf_append_record(t), 0);
        dbf_close(t);
        EXPECT_EQ(d.read("T.DBF"), table_of(4));
        EXPECT_EQ(dbfread_count(d.file("T.DBF")), "4");
        EXPECT_EQ(ogr_count(d.file("T.DBF")), "4");
    }
}

// ---------------------------------------------------------------------------
// A failed write is never a success: a file-size limit cuts the appends.

TEST(DbfFailures, AppendsPastAFileSizeLimitFailAndLeaveAReadableTable) {
    TempDir d;
    for (bool batched : {false, true}) {
        SCOPED_TRACE(batched ? "batched" : "one by one");
        d.write("T.DBF", table_of(10));
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The limit lets some 100 records in, cutting one.
            ::signal(SIGXFSZ, SIG_IGN);
            struct rlimit lim = {static_cast<rlim_t>(kHeader + 110 * kRecord + 17),
                                 static_cast<rlim_t>(kHeader + 110 * kRecord + 17)};
            ::setrlimit(RLIMIT_FSIZE, &lim);
            DbfTable t = table_in(d, "T");
            t.batched = batched;
            if (dbf_open(t) != 0) ::_exit(10);
            int failed_at = 0;
            for (long k = 11; k <= 5000 && !failed_at; ++k) {
                dbf_blank_record(t);
                dbf_put_field(t, "REGISTRO", k, 'L');
                if (dbf_append_record(t) != 0) failed_at = static_cast<int>(k);
            }
            int flushed = dbf_flush(t);
            bool said = dbf_write_error_text(t).find("File too large") != std::string::npos;
            dbf_close(t);
            ::_exit(flushed == -1 && t.io_error == EFBIG && said ? 0 : 11);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        // The header counts the records written whole; every reader agrees.
        DbfTable t = table_in(d, "T", true);
        ASSERT_EQ(dbf_open(t), 0);
        long n = t.record_count;
        EXPECT_GE(n, 10);
        EXPECT_LE(kHeader + n * kRecord, d.read("T.DBF").size());
        for (long k = 1; k <= n; ++k) EXPECT_EQ(dbf_find_record(t, k), k);
        dbf_close(t);
        EXPECT_EQ(dbfread_count(d.file("T.DBF")), std::to_string(n));
    }
}

// ---------------------------------------------------------------------------
// Batches and the block cache give the bytes of writes made one at a time.

TEST(DbfBatches, BatchedAppendsAndCachedUpdatesGiveTheSameBytes) {
    TempDir d;
    std::mt19937 rng(12);
    // Appends crossing several batches, then updates all over the table,
    // reads between them; the same operations one at a time give the model.
    std::vector<std::pair<long, std::string>> updates;
    for (int i = 0; i < 3000; ++i) {
        long n = 1 + static_cast<long>(rng() % 6000);
        if (i % 3 == 0) n = 1 + i % 6000;  // runs in order, as labels come
        updates.emplace_back(n, tagged('u', i));
    }
    std::string results[2];
    for (bool batched : {false, true}) {
        d.write("T.DBF", table_of(1000));
        DbfTable t = table_in(d, "T");
        t.batched = batched;
        ASSERT_EQ(dbf_open(t), 0);
        for (long k = 1001; k <= 6000; ++k) {
            put_row(t, k);
            ASSERT_EQ(dbf_append_record(t), 0);
            if (k % 777 == 0) {
                ASSERT_EQ(dbf_find_record(t, k / 2), k / 2);  // a read amid the appends
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.record.get()), kRecord), row(k / 2));
            }
        }
        for (const auto& [n, text] : updates) {
            ASSERT_EQ(dbf_find_record(t, n), n);
            ASSERT_EQ(dbf_update_field(t, n, "NOTA", text, 'S'), 0);
            ASSERT_EQ(dbf_read_record(t, n), n);
            EXPECT_EQ(dbf_field_text(t, 2).substr(0, text.size()), text);
        }
        ASSERT_EQ(dbf_flush(t), 0);
        dbf_close(t);
        results[batched] = d.read("T.DBF");
    }
    std::vector<std::string> model;
    for (long k = 1; k <= 6000; ++k) model.push_back(row(k));
    for (const auto& [n, text] : updates) model[static_cast<std::size_t>(n - 1)] = row(n, text);
    EXPECT_EQ(results[0], dbf_table(kFields, model));
    EXPECT_EQ(results[1], dbf_table(kFields, model));
    EXPECT_EQ(dbfread_count(d.file("T.DBF")), "6000");
}

}  // namespace
}  // namespace cad
