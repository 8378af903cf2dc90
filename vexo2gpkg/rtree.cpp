// rtree.cpp - spatial indexes packed from the rows in fid order. Inserting
// row by row into SQLite's R*tree costs ~10 us a feature (more than writing
// the feature); the features of a sheet are written together, so runs of
// consecutive fids are already close on the map and make compact nodes.
#include "vexo2gpkg/rtree.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

namespace v2g {

namespace {

struct DbCloser {
    void operator()(sqlite3* db) const noexcept { sqlite3_close(db); }
};
struct StmtFinalizer {
    void operator()(sqlite3_stmt* s) const noexcept { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;
struct SqlText {
    char* text;
    explicit SqlText(char* t) : text(t) {}
    ~SqlText() { sqlite3_free(text); }
    SqlText(const SqlText&) = delete;
    SqlText& operator=(const SqlText&) = delete;
};

bool exec(sqlite3* db, const char* sql, std::string& error) {
    char* msg = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) == SQLITE_OK) return true;
    error = msg ? msg : sqlite3_errmsg(db);
    sqlite3_free(msg);
    return false;
}

Stmt prepare(sqlite3* db, const char* sql, std::string& error) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(db);
        sqlite3_finalize(s);
        return nullptr;
    }
    return Stmt(s);
}

// The float bounds SQLite's R*tree stores for a double: rounded outwards, by
// one float step at most, so a box is never wider than it must be.
float value_down(double d) {
    float f = static_cast<float>(d);
    if (f > d) f = std::nextafter(f, -std::numeric_limits<float>::infinity());
    return f;
}
float value_up(double d) {
    float f = static_cast<float>(d);
    if (f < d) f = std::nextafter(f, std::numeric_limits<float>::infinity());
    return f;
}

double load_double(const unsigned char* p, bool little) {
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) b[i] = little ? p[i] : p[7 - i];
    double d;
    std::memcpy(&d, b, 8);  // the host is little-endian (x86-64, arm64)
    return d;
}

std::uint32_t load_u32(const unsigned char* p, bool little) {
    return little ? std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24
                  : std::uint32_t(p[3]) | std::uint32_t(p[2]) << 8 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[0]) << 24;
}

enum class Envelope { Ok, Empty, Unknown };

// The XY bounds of a GeoPackage geometry blob: from its header's envelope,
// or for a point (written without one) from its coordinates.
Envelope envelope(const unsigned char* b, int n, double& minx, double& maxx, double& miny, double& maxy) {
    if (n < 8 || b[0] != 'G' || b[1] != 'P') return Envelope::Unknown;
    unsigned flags = b[3];
    if (flags & 0x10) return Envelope::Empty;
    bool little = flags & 1;
    static const int kEnvelopeDoubles[8] = {0, 4, 6, 6, 8, -1, -1, -1};
    int doubles = kEnvelopeDoubles[(flags >> 1) & 7];
    if (doubles < 0 || n < 8 + doubles * 8) return Envelope::Unknown;
    if (doubles > 0) {
        minx = load_double(b + 8, little), maxx = load_double(b + 16, little);
        miny = load_double(b + 24, little), maxy = load_double(b + 32, little);
        return Envelope::Ok;
    }
    const unsigned char* w = b + 8;
    if (n < 8 + 21) return Envelope::Unknown;
    bool wkb_little = w[0] == 1;
    std::uint32_t type = load_u32(w + 1, wkb_little);
    if ((type & 0xffff) % 1000 != 1) return Envelope::Unknown;  // points only (Z, M, ISO or not)
    minx = maxx = load_double(w + 5, wkb_little);
    miny = maxy = load_double(w + 13, wkb_little);
    if (minx != minx || miny != miny) return Envelope::Empty;  // NaN: an empty point
    return Envelope::Ok;
}

struct Cell {
    std::int64_t id;  ///< feature id in a leaf, child node number above
    float c[4];       ///< minx, maxx, miny, maxy
};

void put_be(unsigned char* p, std::uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, v >>= 8) p[i] = static_cast<unsigned char>(v);
}

// Builds one tree bottom-up: a node is written as soon as it is full, and
// its bounding cell goes up a level.
struct Packer {
    sqlite3_stmt* node = nullptr;
    sqlite3_stmt* rowid = nullptr;
    sqlite3_stmt* parent = nullptr;
    int node_size = 0, capacity = 0;
    std::int64_t next_node = 2;  ///< node 1 is the root, written last
    std::vector<std::vector<Cell>> levels;
    std::vector<long> written;  ///< nodes written per level
    std::vector<unsigned char> blob;
    std::string* error = nullptr;

    bool step(sqlite3_stmt* s) {
        int rc = sqlite3_step(s);
        sqlite3_reset(s);
        if (rc == SQLITE_DONE) return true;
        *error = sqlite3_errmsg(sqlite3_db_handle(s));
        return false;
    }

    bool write(std::int64_t number, std::size_t level, bool root) {
        const std::vector<Cell>& cells = levels[level];
        blob.assign(static_cast<std::size_t>(node_size), 0);
        if (root) put_be(blob.data(), level, 2);
        put_be(blob.data() + 2, cells.size(), 2);
        unsigned char* p = blob.data() + 4;
        for (const Cell& c : cells) {
            put_be(p, static_cast<std::uint64_t>(c.id), 8);
            for (int k = 0; k < 4; ++k) {
                std::uint32_t bits;
                std::memcpy(&bits, &c.c[k], 4);
                put_be(p + 8 + 4 * k, bits, 4);
            }
            p += 24;
        }
        sqlite3_bind_int64(node, 1, number);
        sqlite3_bind_blob(node, 2, blob.data(), node_size, SQLITE_STATIC);
        if (!step(node)) return false;
        sqlite3_stmt* map = level == 0 ? rowid : parent;
        for (const Cell& c : cells) {
            sqlite3_bind_int64(map, 1, c.id);
            sqlite3_bind_int64(map, 2, number);
            if (!step(map)) return false;
        }
        return true;
    }

    // Writes the node of `level` (not the root) and passes its cell up.
    bool close(std::size_t level) {
        std::int64_t number = next_node++;
        if (!write(number, level, false)) return false;
        Cell up{number, {levels[level][0].c[0], levels[level][0].c[1], levels[level][0].c[2], levels[level][0].c[3]}};
        for (const Cell& c : levels[level]) {
            up.c[0] = std::min(up.c[0], c.c[0]), up.c[1] = std::max(up.c[1], c.c[1]);
            up.c[2] = std::min(up.c[2], c.c[2]), up.c[3] = std::max(up.c[3], c.c[3]);
        }
        levels[level].clear();
        ++written[level];
        return add(level + 1, up);
    }

    bool add(std::size_t level, const Cell& c) {
        if (levels.size() <= level) {
            levels.emplace_back();
            levels.back().reserve(static_cast<std::size_t>(capacity));
            written.push_back(0);
        }
        levels[level].push_back(c);
        return static_cast<int>(levels[level].size()) < capacity || close(level);
    }

    // The partly filled nodes, up to the root.
    bool finish() {
        for (std::size_t level = 0; level < levels.size(); ++level) {
            if (levels[level].empty()) continue;
            if (level + 1 == levels.size() && written[level] == 0) return write(1, level, true);
            if (!close(level)) return false;
        }
        return true;  // no rows: the empty root the table was made with
    }
};

bool index_table(sqlite3* db, const std::string& table, std::string& error) {
    std::string rtree = "rtree_" + table + "_geom";
    const char* t = table.c_str();
    const char* r = rtree.c_str();
    {
        SqlText sql(sqlite3_mprintf("CREATE VIRTUAL TABLE \"%w\" USING rtree(id, minx, maxx, miny, maxy)", r));
        if (!exec(db, sql.text, error)) return false;
    }
    Packer pk;
    pk.error = &error;
    {
        SqlText sql(sqlite3_mprintf("SELECT length(data) FROM \"%w_node\" WHERE nodeno = 1", r));
        Stmt s = prepare(db, sql.text, error);
        if (!s || sqlite3_step(s.get()) != SQLITE_ROW) return error += " (" + rtree + ")", false;
        pk.node_size = sqlite3_column_int(s.get(), 0);
        pk.capacity = (pk.node_size - 4) / 24;
        if (pk.capacity < 2) return error = "nodos de " + std::to_string(pk.node_size) + " bytes en " + rtree, false;
    }
    SqlText node_sql(sqlite3_mprintf("INSERT OR REPLACE INTO \"%w_node\" VALUES (?, ?)", r));
    SqlText rowid_sql(sqlite3_mprintf("INSERT INTO \"%w_rowid\" VALUES (?, ?)", r));
    SqlText parent_sql(sqlite3_mprintf("INSERT INTO \"%w_parent\" VALUES (?, ?)", r));
    SqlText rows_sql(sqlite3_mprintf("SELECT \"fid\", \"geom\" FROM \"%w\" WHERE \"geom\" IS NOT NULL ORDER BY \"fid\"", t));
    Stmt node = prepare(db, node_sql.text, error), rowid = prepare(db, rowid_sql.text, error),
         parent = prepare(db, parent_sql.text, error), rows = prepare(db, rows_sql.text, error);
    if (!node || !rowid || !parent || !rows) return false;
    pk.node = node.get(), pk.rowid = rowid.get(), pk.parent = parent.get();
    int rc;
    while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
        double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        auto* b = static_cast<const unsigned char*>(sqlite3_column_blob(rows.get(), 1));
        Envelope e = envelope(b, sqlite3_column_bytes(rows.get(), 1), x0, x1, y0, y1);
        if (e == Envelope::Empty) continue;
        if (e == Envelope::Unknown) {
            error = "geometr\xC3\xAD" "a sin envolvente en " + table + ", fid " + std::to_string(sqlite3_column_int64(rows.get(), 0));
            return false;
        }
        if (!pk.add(0, {sqlite3_column_int64(rows.get(), 0), {value_down(x0), value_up(x1), value_down(y0), value_up(y1)}}))
            return false;
    }
    if (rc != SQLITE_DONE) return error = sqlite3_errmsg(db), false;
    if (!pk.finish()) return false;

    // The triggers that keep the index up to date, as GDAL writes them.
    const char* const kTriggers[] = {
        "CREATE TRIGGER \"%w_insert\" AFTER INSERT ON \"%w\" WHEN (new.\"geom\" NOT NULL AND NOT ST_IsEmpty(NEW.\"geom\")) "
        "BEGIN INSERT OR REPLACE INTO \"%w\" VALUES (NEW.\"fid\",ST_MinX(NEW.\"geom\"), ST_MaxX(NEW.\"geom\"),"
        "ST_MinY(NEW.\"geom\"), ST_MaxY(NEW.\"geom\")); END",
        "CREATE TRIGGER \"%w_update1\" AFTER UPDATE OF \"geom\" ON \"%w\" WHEN OLD.\"fid\" = NEW.\"fid\" AND "
        "(NEW.\"geom\" NOTNULL AND NOT ST_IsEmpty(NEW.\"geom\")) BEGIN INSERT OR REPLACE INTO \"%w\" VALUES "
        "(NEW.\"fid\",ST_MinX(NEW.\"geom\"), ST_MaxX(NEW.\"geom\"),ST_MinY(NEW.\"geom\"), ST_MaxY(NEW.\"geom\")); END",
        "CREATE TRIGGER \"%w_update2\" AFTER UPDATE OF \"geom\" ON \"%w\" WHEN OLD.\"fid\" = NEW.\"fid\" AND "
        "(NEW.\"geom\" ISNULL OR ST_IsEmpty(NEW.\"geom\")) BEGIN DELETE FROM \"%w\" WHERE id = OLD.\"fid\"; END",
        "CREATE TRIGGER \"%w_update3\" AFTER UPDATE ON \"%w\" WHEN OLD.\"fid\" != NEW.\"fid\" AND "
        "(NEW.\"geom\" NOTNULL AND NOT ST_IsEmpty(NEW.\"geom\")) BEGIN DELETE FROM \"%w\" WHERE id = OLD.\"fid\"; "
        "INSERT OR REPLACE INTO \"%w\" VALUES (NEW.\"fid\",ST_MinX(NEW.\"geom\"), ST_MaxX(NEW.\"geom\"),"
        "ST_MinY(NEW.\"geom\"), ST_MaxY(NEW.\"geom\")); END",
        "CREATE TRIGGER \"%w_update4\" AFTER UPDATE ON \"%w\" WHEN OLD.\"fid\" != NEW.\"fid\" AND "
        "(NEW.\"geom\" ISNULL OR ST_IsEmpty(NEW.\"geom\")) BEGIN DELETE FROM \"%w\" WHERE id IN (OLD.\"fid\", NEW.\"fid\"); END",
        "CREATE TRIGGER \"%w_delete\" AFTER DELETE ON \"%w\" WHEN old.\"geom\" NOT NULL BEGIN DELETE FROM \"%w\" "
        "WHERE id = OLD.\"fid\"; END",
    };
    for (const char* form : kTriggers) {
        // Every form names the trigger, the table, then the index once or twice.
        SqlText sql(sqlite3_mprintf(form, r, t, r, r));
        if (!exec(db, sql.text, error)) return false;
    }
    SqlText ext(sqlite3_mprintf(
        "INSERT INTO gpkg_extensions (table_name,column_name,extension_name,definition,scope) VALUES "
        "('%q', 'geom', 'gpkg_rtree_index', 'http://www.geopackage.org/spec120/#extension_rtree', 'write-only')",
        t));
    return exec(db, ext.text, error);
}

}  // namespace

bool build_spatial_indexes(const std::string& path, const std::vector<std::string>& tables, std::string& error) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    Db db(raw);
    if (rc != SQLITE_OK) {
        error = raw ? sqlite3_errmsg(raw) : "sqlite3_open_v2";
        return false;
    }
    // The file is still the temporary one: no journal, one sync at the end.
    if (!exec(db.get(),
              "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA cache_size = -16384; "
              "CREATE TABLE IF NOT EXISTS gpkg_extensions (table_name TEXT,column_name TEXT,extension_name TEXT NOT "
              "NULL,definition TEXT NOT NULL,scope TEXT NOT NULL,CONSTRAINT ge_tce UNIQUE (table_name, column_name, "
              "extension_name)); BEGIN",
              error))
        return false;
    for (const std::string& t : tables)
        if (!index_table(db.get(), t, error)) return false;
    return exec(db.get(), "COMMIT", error);
}

}  // namespace v2g
