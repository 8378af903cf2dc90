// gpkg_floor.cpp - the floor under any GeoPackage writer on this machine:
// CPU time of N bare INSERTs of rows as wide as a `lineas` row (13 values
// and a 100-byte geometry blob, one prepared statement, one transaction, no
// journal), and of N row-by-row insertions into SQLite's R*tree.
// usage: gpkg_floor [N] [FILE]   (default 1650000 rows, /tmp/gpkg_floor.db)
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Process CPU time in seconds, so time spent waiting on the disk or sleeping is not counted. Only
// the difference between two calls is meaningful.
double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Runs one or more semicolon-separated statements. On failure it prints SQLite's own message, or
// the connection's last error when there is none, and frees the message; sqlite3_free accepts a
// null pointer.
bool run(sqlite3* db, const char* sql) {
    char* msg = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) == SQLITE_OK) return true;
    std::fprintf(stderr, "gpkg_floor: %s\n", msg ? msg : sqlite3_errmsg(db));
    sqlite3_free(msg);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // atol gives 0 for text that is not a number, so such an argument inserts no rows.
    long n = argc > 1 ? std::atol(argv[1]) : 1650000;
    std::string path = argc > 2 ? argv[2] : "/tmp/gpkg_floor.db";
    // Deletes the file left by an earlier run so each run starts from an empty database. The
    // result is ignored because the file may not exist.
    std::remove(path.c_str());
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return 1;
    // Without a journal, syncs or lock changes, the timings leave out rollback and disk-flush
    // cost. A negative cache_size counts KiB: -16384 is a 16 MiB page cache.
    if (!run(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE; PRAGMA cache_size=-16384;"
                 "CREATE TABLE t(fid INTEGER PRIMARY KEY AUTOINCREMENT, geom BLOB, hoja TEXT, orden INTEGER, codigo TEXT,"
                 " descripcion TEXT, grupo INTEGER, subgrupo INTEGER, clase INTEGER, referencias TEXT, fecha INTEGER,"
                 " hora INTEGER, extension TEXT, crudo TEXT);"
                 "CREATE VIRTUAL TABLE r USING rtree(id, minx, maxx, miny, maxy)"))
        return 1;
    sqlite3_stmt* ins = nullptr;
    sqlite3_stmt* rt = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO t(geom,hoja,orden,codigo,descripcion,grupo,subgrupo,clase,referencias,fecha,hora,"
                       "extension,crudo) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)",
                       -1, &ins, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO r VALUES(?,?,?,?,?)", -1, &rt, nullptr);
    if (!ins || !rt) return 1;
    std::vector<unsigned char> blob(100, 7);
    double t0 = cpu_seconds();
    run(db, "BEGIN");
    for (long i = 0; i < n; ++i) {
        // sqlite3_reset keeps bindings, so binding again on every row puts the cost of binding
        // into the measured time. SQLITE_STATIC is allowed because the blob and the literals
        // outlive every step.
        sqlite3_bind_blob(ins, 1, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
        sqlite3_bind_text(ins, 2, "SVK1234N", -1, SQLITE_STATIC);
        sqlite3_bind_int64(ins, 3, i);
        sqlite3_bind_text(ins, 4, "111101", -1, SQLITE_STATIC);
        sqlite3_bind_text(ins, 5, "Linea de manzana", -1, SQLITE_STATIC);
        sqlite3_bind_int(ins, 6, 11);
        sqlite3_bind_int(ins, 7, 11);
        sqlite3_bind_int(ins, 8, 1);
        sqlite3_bind_text(ins, 9, "2:15:;1:7:030102", -1, SQLITE_STATIC);
        sqlite3_bind_int(ins, 10, 20261213);
        sqlite3_bind_int(ins, 11, 1200);
        sqlite3_bind_text(ins, 12, "41300000 442450000 41310000 442460000 0 0 0 0 0", -1, SQLITE_STATIC);
        sqlite3_bind_null(ins, 13);
        // The comma expression prints the error and then returns 1 at the first step that fails.
        if (sqlite3_step(ins) != SQLITE_DONE) return std::fprintf(stderr, "gpkg_floor: %s\n", sqlite3_errmsg(db)), 1;
        sqlite3_reset(ins);
    }
    run(db, "COMMIT");
    double t1 = cpu_seconds();
    run(db, "BEGIN");
    for (long i = 0; i < n; ++i) {  // neighbours one after the other, as the features of a sheet
        // x cycles through 1000 values and y rises by one every 1000 rows. For example, i = 2500
        // gives x = 413500 and y = 4424502, so each 5-unit box overlaps its neighbours.
        double x = 413000.0 + static_cast<double>(i % 1000), y = 4424500.0 + static_cast<double>(i / 1000);
        // The id is i + 1 because the loop counts from 0.
        sqlite3_bind_int64(rt, 1, i + 1);
        sqlite3_bind_double(rt, 2, x);
        sqlite3_bind_double(rt, 3, x + 5);
        sqlite3_bind_double(rt, 4, y);
        sqlite3_bind_double(rt, 5, y + 5);
        if (sqlite3_step(rt) != SQLITE_DONE) return std::fprintf(stderr, "gpkg_floor: %s\n", sqlite3_errmsg(db)), 1;
        sqlite3_reset(rt);
    }
    run(db, "COMMIT");
    double t2 = cpu_seconds();
    // Per-row time is total seconds / n x 1e6. For example, 3.30 s over 1650000 rows prints 2.00
    // us/row.
    std::printf("%ld rows: INSERT %.2f s CPU (%.2f us/row); R*tree row by row %.2f s CPU (%.2f us/row)\n", n, t1 - t0,
                (t1 - t0) / static_cast<double>(n) * 1e6, t2 - t1, (t2 - t1) / static_cast<double>(n) * 1e6);
    sqlite3_finalize(ins);
    sqlite3_finalize(rt);
    sqlite3_close(db);
    std::remove(path.c_str());
    return 0;
}
