// table_faults_test.cpp - the tables of QUIRAN and PonRotulos under kill -9, a second writer and a reader.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "quiran/tests/quiran_fixtures.h"
#include "testsupport/dbfread.h"

using namespace cad;
using namespace cad::test;

namespace {

constexpr int kSheets = 4, kBlocksPerSheet = 20, kParcelsPerBlock = 40;
constexpr long kParcels = static_cast<long>(kSheets) * kBlocksPerSheet * kParcelsPerBlock;

// A surfaces file of urban parcels, each block label after its parcels.
std::string big_surfaces_file() {
    std::string body;
    long total = 0;
    for (int s = 0; s < kSheets; ++s) {
        std::string sheet;
        long count = 0;
        for (int b = 1; b <= kBlocksPerSheet; ++b) {
            std::string block = num("%05ld", s * 100 + b);
            for (int p = 1; p <= kParcelsPerBlock; ++p, ++count) {
                std::string r = rec80("*145201000001301000000020000000");
                put_at(r, 56, block);
                put_at(r, 61, num("%02ld", p));
                put_at(r, 63, "SVK1234");
                put_at(r, 71, "00123");
                put_at(r, 76, "0015");
                sheet += r;
            }
            std::string r = rec80("*145101000001301000000020000000");
            put_at(r, 56, block);
            sheet += r;
            ++count;
        }
        body += sheet_record(num("30SVK%04ldN", 1000 + s), count) + sheet;
        total += count;
    }
    return exchange_header('S', total) + body;
}

// Starts a program in `dir` with its output thrown away; returns its pid.
// With a file-size limit, SIGXFSZ is ignored so that the write fails (the
// ignored signal stays ignored through exec) and stdout, stderr go to `capture`.
pid_t start(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
            long size_limit = 0, const std::string& capture = "/dev/null") {
    std::fflush(stdout);  // the child must not write the test's pending output again
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(127);
        std::FILE* null = std::freopen(capture.c_str(), "w", stdout);
        if (null && ::dup2(::fileno(stdout), 2) < 0) ::_exit(127);
        if (size_limit > 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            struct rlimit lim = {static_cast<rlim_t>(size_limit), static_cast<rlim_t>(size_limit)};
            ::setrlimit(RLIMIT_FSIZE, &lim);
        }
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

int finish(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The record count GDAL reads (ogrinfo's feature count).
long ogr_count(const std::string& path) {
    Result r = run_program("/usr/bin/ogrinfo", {"-ro", "-so", "-al", path}, "/tmp");
    std::size_t at = r.out.find("Feature Count: ");
    EXPECT_NE(at, std::string::npos) << r.out << r.err;
    return at == std::string::npos ? -1 : parse_long(std::string_view(r.out).substr(at + 15, 12));
}

// The header's record count and record layout.
struct TableShape {
    long count = 0, header = 0, record = 0;
};
TableShape shape(const std::string& bytes) {
    auto u = [&](std::size_t at, int n) {
        long v = 0;
        for (int i = n - 1; i >= 0; --i) v = v * 256 + static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    return {u(4, 4), u(8, 2), u(10, 2)};
}

// After any run, however it ended: python3-dbfread and GDAL read the
// header's count, and the file holds those records, its end byte and at
// most what a killed batch left past them (cut by the next writer).
void expect_readable(const std::string& path, std::size_t* past = nullptr) {
    std::string bytes = read_file(path);
    TableShape s = shape(bytes);
    std::string dump = dbfread_dump(path);
    EXPECT_NE(dump.find("\"numrecords\": " + std::to_string(s.count) + "}"), std::string::npos) << dump.substr(0, 200);
    EXPECT_EQ(ogr_count(path), s.count);
    std::size_t exact = static_cast<std::size_t>(s.header + s.record * s.count);
    ASSERT_GE(bytes.size(), exact);
    if (past) *past = bytes.size() - exact;
}

// The REGISTRO values of the table's records in file order.
std::vector<long> registros(const std::string& path) {
    std::string bytes = read_file(path);
    TableShape s = shape(bytes);
    std::vector<long> keys;
    for (long k = 0; k < s.count; ++k)
        keys.push_back(parse_long(std::string_view(bytes).substr(static_cast<std::size_t>(s.header + k * s.record) + 1, 6)));
    return keys;
}

std::vector<std::string> quiran_args() { return {"-q", "--yes", "E"}; }

}  // namespace

// kill -9 at seeded random moments of surfaces imports appending to one
// table: after every kill the table reads alike everywhere; each run's
// records are a whole prefix of 1..n, never interleaved or cut; a later run
// mends what a kill left past the count.
TEST(TableFaults, KilledSurfacesImports) {
    Job job(big_surfaces_file());
    auto clock = std::chrono::steady_clock::now();
    ASSERT_EQ(finish(start(bin("QUIRAN"), quiran_args(), job.dir.path)), 0);
    long full_us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - clock).count();
    std::mt19937 rng(20261213);
    int tried = 0, killed = 0, mended = 0;
    std::size_t left_past = 0;
    for (; tried < 20; ++tried) {
        pid_t pid = start(bin("QUIRAN"), quiran_args(), job.dir.path);
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % static_cast<unsigned>(full_us + 1)));
        ::kill(pid, SIGKILL);
        if (finish(pid) == 128 + SIGKILL) ++killed;
        if (left_past > 1) ++mended;  // this run's open found records past the count
        SCOPED_TRACE("run " + std::to_string(tried));
        expect_readable(job.dir.file("TAB.DBF"), &left_past);
    }
    ASSERT_EQ(finish(start(bin("QUIRAN"), quiran_args(), job.dir.path)), 0);
    std::size_t past = 0;
    expect_readable(job.dir.file("TAB.DBF"), &past);
    EXPECT_EQ(past, 1u);  // the end byte alone
    // Runs of 1, 2, ... k, the first and the last whole.
    std::vector<long> keys = registros(job.dir.file("TAB.DBF"));
    ASSERT_GE(keys.size(), 2u * kParcels);
    ASSERT_EQ(keys[0], 1);
    for (std::size_t i = 1; i < keys.size(); ++i) {
        if (keys[i] == 1) continue;  // the next run's first record
        ASSERT_EQ(keys[i], keys[i - 1] + 1) << "record " << i + 1;
    }
    EXPECT_EQ(keys[kParcels - 1], kParcels);
    EXPECT_EQ(keys.back(), kParcels);
    EXPECT_EQ(keys[keys.size() - kParcels], 1);
    std::printf("[ tried %d, killed %d, mended by the next run %d ]\n", tried, killed, mended);
    for (const auto& e : std::filesystem::directory_iterator(job.dir.path)) {
        std::string name = e.path().filename().string();
        EXPECT_TRUE(name.rfind("TAB", 0) != 0 || name == "TAB.DBF") << name;
    }
}

// Two imports into one table at once: the second waits for the first and
// both runs' records are there, one run after the other.
TEST(TableFaults, TwoImportsIntoOneTable) {
    Job job(big_surfaces_file());
    TempDir other;
    other.write("E", big_surfaces_file());
    other.write("QUIRAN.TAB", "018501 7\n");
    pid_t first = start(bin("QUIRAN"), {"-q", "--yes", "--db", job.dir.path, "E"}, job.dir.path);
    pid_t second = start(bin("QUIRAN"), {"-q", "--yes", "--db", job.dir.path, "E"}, other.path);
    EXPECT_EQ(finish(first), 0);
    EXPECT_EQ(finish(second), 0);
    std::size_t past = 0;
    expect_readable(job.dir.file("TAB.DBF"), &past);
    EXPECT_EQ(past, 1u);
    std::vector<long> keys = registros(job.dir.file("TAB.DBF"));
    ASSERT_EQ(keys.size(), 2u * kParcels);
    for (std::size_t i = 0; i < keys.size(); ++i) ASSERT_EQ(keys[i], static_cast<long>(i % kParcels) + 1) << i;
}

// A writer that cannot have the table in time ends with a message and exit
// 1, the table untouched; a reader (superficies) waits for the writer too.
TEST(TableFaults, BusyTableEndsTheRunCleanly) {
    Job job(big_surfaces_file());
    std::string before = job.dir.read("TAB.DBF");
    // Another process holds the table (flock(1) takes the same lock).
    pid_t holder = start("/usr/bin/flock", {"-x", "TAB.DBF", "sleep", "3"}, job.dir.path);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::setenv("CADASTRO_DBF_WAIT_MS", "200", 1);
    Result r = run_program(bin("QUIRAN"), {"--yes", "E"}, job.dir.path);
    ::unsetenv("CADASTRO_DBF_WAIT_MS");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("esta en uso por otro proceso"), std::string::npos) << r.err;
    EXPECT_EQ(job.dir.read("TAB.DBF"), before);
    // With the default wait the run gets the table once the holder ends.
    r = run_program(bin("QUIRAN"), {"-q", "--yes", "E"}, job.dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(finish(holder), 0);
    EXPECT_EQ(registros(job.dir.file("TAB.DBF")).size(), static_cast<std::size_t>(kParcels));
}

// Appends that hit a file-size limit end the import with exit 1 and a
// message naming the table and the reason; the table keeps the records
// written whole and reads alike everywhere.
TEST(TableFaults, ImportIntoATableThatCannotGrow) {
    Job job(big_surfaces_file());
    TempDir out;
    EXPECT_EQ(finish(start(bin("QUIRAN"), {"--yes", "E"}, job.dir.path, 100000, out.file("o"))), 1);
    std::string said = out.read("o");
    EXPECT_NE(said.find("Error al escribir la tabla "), std::string::npos) << said;
    EXPECT_NE(said.find("TAB.DBF: File too large"), std::string::npos) << said;
    std::size_t past = 0;
    expect_readable(job.dir.file("TAB.DBF"), &past);
    std::vector<long> keys = registros(job.dir.file("TAB.DBF"));
    EXPECT_GT(keys.size(), 1000u);
    EXPECT_LT(keys.size(), static_cast<std::size_t>(kParcels));
    for (std::size_t i = 0; i < keys.size(); ++i) ASSERT_EQ(keys[i], static_cast<long>(i) + 1);
}

namespace {

// PonRotulos' job: a table of n records and a sheet whose text elements
// each name one record.
const std::vector<FieldDef> kLabelFields = {{"REGISTRO", 'N', 10}, {"ROTULO", 'C', 12}};

// "R12" (built without operator+, which GCC 12 warns about here).
std::string tagged(long k) {
    std::string s = std::to_string(k);
    s.insert(s.begin(), 'R');
    return s;
}

std::string label_row(long k, const std::string& rotulo) {
    return dbf_record(kLabelFields, {std::to_string(k), rotulo});
}

}  // namespace

// kill -9 at seeded random moments of PonRotulos: the table keeps its size
// and count, and every record holds its old text or its new one.
TEST(TableFaults, KilledLabelLoads) {
    constexpr long kRecords = 40000;
    TempDir d;
    std::vector<std::string> old_rows, new_rows;
    std::vector<Elem> elems;
    for (long k = 1; k <= kRecords; ++k) {
        old_rows.push_back(label_row(k, "viejo"));
        new_rows.push_back(label_row(k, tagged(k)));
        elems.push_back(text("145201", 1000, 2000, tagged(k), 200, 0, 0, {{2, static_cast<std::int32_t>(k), ""}}));
    }
    d.write("CATDBS.DBF", dbf_catalog({{2, "PARCELAS"}}));
    d.write("HOJA.bin", element_file(elems));
    std::string old_table = dbf_table(kLabelFields, old_rows), new_table = dbf_table(kLabelFields, new_rows);
    std::vector<std::string> args = {"HOJA.bin", "145201", ".", "PARCELAS", "ROTULO"};
    d.write("PARCELAS.DBF", old_table);
    auto clock = std::chrono::steady_clock::now();
    ASSERT_EQ(finish(start(bin("PonRotulos"), args, d.path)), 0);
    long full_us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - clock).count();
    ASSERT_EQ(d.read("PARCELAS.DBF"), new_table);
    std::mt19937 rng(1213);
    int tried = 0, killed = 0, partial = 0;
    for (; tried < 20; ++tried) {
        SCOPED_TRACE("run " + std::to_string(tried));
        d.write("PARCELAS.DBF", old_table);
        pid_t pid = start(bin("PonRotulos"), args, d.path);
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % static_cast<unsigned>(full_us + 1)));
        ::kill(pid, SIGKILL);
        if (finish(pid) == 128 + SIGKILL) ++killed;
        std::string got = d.read("PARCELAS.DBF");
        ASSERT_EQ(got.size(), old_table.size());
        expect_readable(d.file("PARCELAS.DBF"));
        std::size_t header = old_table.size() - 1 - kRecords * old_rows[0].size(), rl = old_rows[0].size();
        bool some_new = false, some_old = false;
        for (long k = 0; k < kRecords; ++k) {
            std::string r = got.substr(header + static_cast<std::size_t>(k) * rl, rl);
            ASSERT_TRUE(r == old_rows[static_cast<std::size_t>(k)] || r == new_rows[static_cast<std::size_t>(k)]) << "record " << k + 1;
            (r == old_rows[static_cast<std::size_t>(k)] ? some_old : some_new) = true;
        }
        if (some_old && some_new) ++partial;
        // The next run completes the job.
        ASSERT_EQ(finish(start(bin("PonRotulos"), args, d.path)), 0);
        ASSERT_EQ(d.read("PARCELAS.DBF"), new_table);
    }
    std::printf("[ tried %d, killed %d, killed midway %d ]\n", tried, killed, partial);

    // A field write that cannot reach the file ends the run with exit 1 and
    // the table's name and the reason.
    d.write("PARCELAS.DBF", old_table);
    TempDir out;
    EXPECT_EQ(finish(start(bin("PonRotulos"), args, d.path, static_cast<long>(old_table.size() / 2), out.file("o"))), 1);
    EXPECT_NE(out.read("o").find("Error al escribir la tabla ./PARCELAS.DBF: File too large"), std::string::npos)
        << out.read("o");
    EXPECT_EQ(d.read("PARCELAS.DBF").size(), old_table.size());
}
