// gpkg2vexo_test.cpp - element files -> GeoPackage -> element files: identity
// for untouched features, edits made with GDAL's tools reaching the exchange
// files, refusals that leave every element file as it was, and the whole
// round trip from the exchange files.
#include <gtest/gtest.h>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "testsupport/fixtures.h"

namespace {

using namespace cad::test;
namespace fs = std::filesystem;

const std::string kSample = std::string(CADASTRO_SOURCE_DIR) + "/samples/job";
const char* const kExports[] = {"tramos", "puntos", "textos", "superficies"};
const char* const kExchange[] = {"T.1", "A", "P", "X", "S"};

// The element files of a directory, by name.
std::map<std::string, std::string> element_files(const std::string& dir) {
    std::map<std::string, std::string> m;
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".bin") m[e.path().filename().string()] = read_file(e.path().string());
    return m;
}

std::string names(const std::string& dir) {
    std::set<std::string> s;
    for (auto& e : fs::directory_iterator(dir)) s.insert(e.path().filename().string());
    std::string out;
    for (auto& n : s) out += n + " ";
    return out;
}

void copy_dir(const std::string& from, const std::string& to) {
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

Result gpkg2vexo(const std::string& dir, std::vector<std::string> args = {"TREN.gpkg"}) {
    return run_program(bin("gpkg2vexo"), args, dir);
}

// vexo2gpkg, then the element files removed, then gpkg2vexo: the element
// files come back from the GeoPackage alone.
void round_trip(const std::string& dir) {
    auto before = element_files(dir);
    ASSERT_FALSE(before.empty());
    Result v = run_program(bin("vexo2gpkg"), {}, dir);
    ASSERT_EQ(v.status, 0) << v.err;
    for (auto& [name, bytes] : before) fs::remove(dir + "/" + name);
    Result g = gpkg2vexo(dir);
    ASSERT_EQ(g.status, 0) << g.err;
    auto after = element_files(dir);
    ASSERT_EQ(after.size(), before.size()) << names(dir);
    for (auto& [name, bytes] : before) EXPECT_TRUE(after[name] == bytes) << name << " differs after the round trip";
    for (auto& [name, bytes] : before) {
        std::size_t at = g.err.find("  " + name + " ");
        long kept = -1, rebuilt = -1, added = -1, deleted = -1;
        ASSERT_NE(at, std::string::npos) << g.err;
        std::sscanf(g.err.c_str() + at + 2 + name.size(), "%ld %ld %ld %ld", &kept, &rebuilt, &added, &deleted);
        EXPECT_GT(kept, 0) << name;
        EXPECT_EQ(rebuilt + added + deleted, 0) << name;
    }
    EXPECT_EQ(names(dir).find(".tmp"), std::string::npos) << names(dir);
}

TEST(Gpkg2vexoIdentity, SampleJob) {
    TempDir job;
    copy_dir(kSample, job.path);
    round_trip(job.path);
}

TEST(Gpkg2vexoIdentity, GeneratedJobs) {
    for (std::vector<std::string> args : {std::vector<std::string>{"--sheets", "3", "--blocks", "2"},
                                          std::vector<std::string>{"--sheets", "2", "--blocks", "5"}}) {
        TempDir job;
        args.insert(args.begin(), job.path);
        Result m = run_program(bin("mkjob"), args, job.path);
        ASSERT_EQ(m.status, 0) << m.err;
        round_trip(job.path);
    }
}

// Elements that only their raw bytes give back, elements the readers skip, a
// cut element at the end, every code page 850 letter, odd extent words.
TEST(Gpkg2vexoIdentity, OddElements) {
    TempDir job;
    job.write("TREN", header_line('U', 30, 1000) + "\n" + sheet_line("30SVK1234N") + "\n");
    const std::int32_t x = 41300000 + 500, y = 442450000 + 500;
    std::vector<Elem> elems;
    Elem l = line("111201", {x, y, 7, x, y, 7, x + 100, y, 7, x + 100, y + 100, -3},
                  {{1, 17, "030102"}, {2, 5, ""}, {3, -1, "ABCDEF"}});
    for (int i = 0; i < 9; ++i) l.extent[i] = 1000 * i - 4;
    elems.push_back(l);
    elems.push_back(line("018101", {x + 5, y + 5, 123}));
    std::string all;
    for (int c = 0x20; c <= 0xFF; ++c) all.push_back(static_cast<char>(c));
    elems.push_back(text("019001", x, y, all, 250, 35999, 44));
    elems.push_back(text("019001", x, y, "ABCDEFGHIJK"));
    elems.push_back(text("019001", x, y, "ABCDEFGHIJKL", 100, 9000));
    elems.push_back(text("168113", x, y, "@5 POZO"));
    elems.push_back(text("019001", x, y, "  blancos  "));
    Elem junk = text("019001", x, y, "AB");
    junk.raw_area = std::string("AB\0XYZ\0\0\0\0\0\0", 12);  // bytes after the NUL
    elems.push_back(junk);
    Elem code_junk = line(std::string("1112\0Q", 6), {x, y, 0, x + 1, y, 0});
    elems.push_back(code_junk);
    elems.push_back(line("111201", {x, y, 0, x + 1, y, 0}, {{1, 2, "A:B;C"}}));
    Elem skipped = line("111201", {x, y, 0, x + 2, y, 0});
    skipped.marker = '#';
    elems.push_back(skipped);
    Elem other = line("111201", {x, y, 0});
    other.kind = 'Z';
    elems.push_back(other);
    elems.push_back(line("111201", {}));
    Elem short_text = line("019001", {x, y, 0});
    short_text.kind = 'T';
    elems.push_back(short_text);
    elems.push_back(text("999999", x, y, "CODIGO DESCONOCIDO"));
    std::string bytes = element_file(elems);
    bytes += element_bytes(line("111201", {x, y, 0, x + 9, y, 0})).substr(0, 30);  // cut short
    job.write("SVK1234N.bin", bytes);
    job.write("CATASTRO.TAB", "1112??\n018101\n019001\n168113\n");
    round_trip(job.path);
}

// A sheet whose element file vexo2gpkg could not open keeps whatever file it
// has later; the other sheets are written.
TEST(Gpkg2vexoIdentity, UnreadSheetKeepsItsFile) {
    TempDir job;
    job.write("TREN", header_line('U', 30, 1000) + "\n" + sheet_line("30SVK1234N") + "\n" + sheet_line("30SVK1235N") + "\n");
    std::string bytes = element_file({line("018101", {41300000 + 5, 442450000 + 5, 0})});
    job.write("SVK1234N.bin", bytes);
    ASSERT_EQ(run_program(bin("vexo2gpkg"), {}, job.path).status, 0);
    job.write("SVK1235N.bin", "not read");
    fs::remove(job.file("SVK1234N.bin"));
    Result r = gpkg2vexo(job.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(job.read("SVK1235N.bin"), "not read");
    EXPECT_EQ(job.read("SVK1234N.bin"), bytes);
    EXPECT_NE(r.err.find("SVK1235N"), std::string::npos) << r.err;
}

// --- The GeoPackage edited --------------------------------------------------

Result gdal(const char* tool, std::vector<std::string> args, const std::string& dir) {
    return run_program(std::string("/usr/bin/") + tool, args, dir);
}

// Runs SQL on the GeoPackage with ogrinfo.
void sql(const std::string& dir, const std::string& statement) {
    Result r = gdal("ogrinfo", {"-q", "TREN.gpkg", "-sql", statement}, dir);
    ASSERT_EQ(r.status, 0) << statement << "\n" << r.err;
    ASSERT_EQ(r.err.find("ERROR"), std::string::npos) << statement << "\n" << r.err;
}

struct Gpkg {
    GDALDatasetUniquePtr ds;
    explicit Gpkg(const std::string& path, bool update = false) {
        GDALAllRegister();
        ds.reset(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | (update ? GDAL_OF_UPDATE : GDAL_OF_READONLY)));
    }
    std::unique_ptr<OGRFeature> first(const char* layer, const std::string& where) {
        OGRLayer* l = ds->GetLayerByName(layer);
        l->SetAttributeFilter(where.c_str());
        l->ResetReading();
        return std::unique_ptr<OGRFeature>(l->GetNextFeature());
    }
    std::map<std::string, int> problems() {
        std::map<std::string, int> m;
        OGRLayer* l = ds->GetLayerByName("topologia");
        l->ResetReading();
        while (std::unique_ptr<OGRFeature> f{l->GetNextFeature()}) ++m[f->GetFieldAsString("tipo")];
        return m;
    }
};

// Records of an exchange file with what shifts when a record comes or goes
// blanked: counts of the header and sheet records, sequence numbers.
std::vector<std::string> comparable(const std::string& name, const std::string& bytes) {
    std::vector<std::string> recs = records(bytes);
    for (std::size_t i = 0; i < recs.size(); ++i) {
        std::string& r = recs[i];
        if (r.size() < 80) continue;
        if (i == 0 || r[0] == '/') r.replace(74, 6, 6, '#');
        else if ((name == "P" || name == "X") && r[0] != '*') r.replace(6, 6, 6, '#');
        else if (r[0] == '*') r.replace(7, 6, 6, '#');
    }
    return recs;
}

// Records only in `a`, as a sorted list.
std::vector<std::string> only_in(std::vector<std::string> a, std::vector<std::string> b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    std::vector<std::string> out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

struct Edited {
    TempDir dir;
    std::map<std::string, std::string> exchange;  ///< exports before the edit
    std::map<std::string, std::string> bins;      ///< element files before the edit
    Edited() {
        copy_dir(kSample, dir.path);
        for (const char* p : kExports) EXPECT_EQ(run_program(bin(p), {}, dir.path).status, 0) << p;
        for (const char* f : kExchange) exchange[f] = dir.read(f);
        bins = element_files(dir.path);
        Result v = run_program(bin("vexo2gpkg"), {}, dir.path);
        EXPECT_EQ(v.status, 0) << v.err;
    }
    void export_again() {
        for (const char* p : kExports) EXPECT_EQ(run_program(bin(p), {}, dir.path).status, 0) << p;
    }
};

struct Change {
    std::string file;
    std::vector<std::string> gone, come;  ///< substrings of the records removed and added, one each
};

struct Counts {
    long kept = -1, rebuilt = -1, added = -1, deleted = -1;
    bool operator==(const Counts&) const = default;
};
// The summary line of one sheet: kept, rebuilt, added, deleted.
Counts sheet_counts(const std::string& err, const std::string& sheet) {
    Counts c;
    std::size_t at = err.find("  " + sheet + " ");
    if (at != std::string::npos)
        std::sscanf(err.c_str() + at + 2 + sheet.size(), "%ld %ld %ld %ld", &c.kept, &c.rebuilt, &c.added, &c.deleted);
    return c;
}

struct EditCase {
    const char* name;
    std::function<void(Edited&)> edit;
    std::vector<Change> changes;  ///< every other exchange file stays as it was
    const char* sheet;            ///< the only element file that changes
    long rebuilt, deleted;        ///< in the summary line of that sheet
};

// The street axis 030101 of the sample's first sheet moved at its second
// vertex, 1.25 m east.
void move_vertex(Edited& e) {
    Gpkg g(e.dir.file("TREN.gpkg"));
    auto f = g.first("lineas", "hoja = 'SVK1200S' AND codigo LIKE '0301%'");
    ASSERT_TRUE(f);
    OGRLineString* l = f->GetGeometryRef()->toLineString();
    l->setPoint(1, l->getX(1) + 1.25, l->getY(1), l->getZ(1));
    char* wkt = nullptr;
    l->exportToWkt(&wkt, wkbVariantIso);
    std::string w = wkt;
    CPLFree(wkt);
    g.ds.reset();
    sql(e.dir.path, "UPDATE lineas SET geom = AsGPB(ST_GeomFromText('" + w + "', 25830)) WHERE fid = " +
                        std::to_string(f->GetFID()));
}

TEST(Gpkg2vexoEdits, ReachTheExchangeFiles) {
    const EditCase cases[] = {
        {"retyped street name",
         [](Edited& e) {
             sql(e.dir.path, "UPDATE textos SET texto = 'CALLE DE LA PAZ' WHERE texto = 'CALLE MAYOR' AND hoja = 'SVK1200S'");
         },
         {{"X", {"CALLE MAYOR"}, {"CALLE DE LA PAZ"}}},
         "SVK1200S.bin", 1, 0},
        {"deleted point",
         [](Edited& e) {
             sql(e.dir.path, "DELETE FROM puntos WHERE fid = (SELECT MIN(fid) FROM puntos WHERE codigo = '018101' AND hoja = 'SVK1200N')");
         },
         // the survey point at 410017.00, 4420517.00
         {{"P", {"018101######304100170044205170"}, {}}},
         "SVK1200N.bin", 0, 1},
        // x of the second vertex, 410250.50 m, becomes 410251.75 m.
        {"moved vertex", move_vertex, {{"T.1", {"3041025050"}, {"3041025175"}}}, "SVK1200S.bin", 1, 0},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        Edited e;
        c.edit(e);
        Result g = gpkg2vexo(e.dir.path);
        ASSERT_EQ(g.status, 0) << g.err;
        Counts n = sheet_counts(g.err, c.sheet);
        EXPECT_GT(n.kept, 0) << g.err;
        EXPECT_EQ(n.rebuilt, c.rebuilt) << g.err;
        EXPECT_EQ(n.added, 0) << g.err;
        EXPECT_EQ(n.deleted, c.deleted) << g.err;
        for (auto& [name, bytes] : element_files(e.dir.path))
            EXPECT_EQ(bytes == e.bins[name], name != c.sheet) << name;
        e.export_again();
        for (const char* f : kExchange) {
            auto before = comparable(f, e.exchange[f]), after = comparable(f, e.dir.read(f));
            auto gone = only_in(before, after), come = only_in(after, before);
            auto change = std::find_if(c.changes.begin(), c.changes.end(), [&](const Change& ch) { return ch.file == f; });
            if (change == c.changes.end()) {
                EXPECT_TRUE(gone.empty() && come.empty()) << f << " changed: " << (gone.empty() ? come[0] : gone[0]);
                continue;
            }
            ASSERT_EQ(gone.size(), change->gone.size()) << f;
            ASSERT_EQ(come.size(), change->come.size()) << f;
            for (std::size_t i = 0; i < gone.size(); ++i) EXPECT_NE(gone[i].find(change->gone[i]), std::string::npos) << gone[i];
            for (std::size_t i = 0; i < come.size(); ++i) EXPECT_NE(come[i].find(change->come[i]), std::string::npos) << come[i];
        }
    }
}

// A parcel line deleted leaves two parcels as one with two labels; the line
// drawn again as a new feature (ogr2ogr -append, no sheet, no position)
// closes them, and the exports give back what they gave.
TEST(Gpkg2vexoEdits, AddedParcelLineClosesTheParcel) {
    Edited e;
    std::string wkt;
    GIntBig fid = -1;
    {
        Gpkg g(e.dir.file("TREN.gpkg"));
        EXPECT_TRUE(g.problems().empty());
        auto f = g.first("lineas", "hoja = 'SVK1210N' AND codigo LIKE '1112%'");
        ASSERT_TRUE(f);
        char* w = nullptr;
        f->GetGeometryRef()->exportToWkt(&w, wkbVariantIso);
        wkt = w;
        CPLFree(w);
        std::string code = f->GetFieldAsString("codigo");
        e.dir.write("linea.csv", "WKT,codigo,referencias\n\"" + wkt + "\"," + code + "," + f->GetFieldAsString("referencias") + "\n");
        fid = f->GetFID();
    }
    sql(e.dir.path, "DELETE FROM lineas WHERE fid = " + std::to_string(fid));
    Result g = gpkg2vexo(e.dir.path);
    ASSERT_EQ(g.status, 0) << g.err;
    ASSERT_EQ(run_program(bin("vexo2gpkg"), {}, e.dir.path).status, 0);
    EXPECT_FALSE(Gpkg(e.dir.file("TREN.gpkg")).problems().empty());

    Result a = gdal("ogr2ogr", {"-append", "TREN.gpkg", "linea.csv", "-nln", "lineas", "-a_srs", "EPSG:25830",
                                "-oo", "GEOM_POSSIBLE_NAMES=WKT", "-oo", "KEEP_GEOM_COLUMNS=NO"},
                    e.dir.path);
    ASSERT_EQ(a.status, 0) << a.err;
    g = gpkg2vexo(e.dir.path);
    ASSERT_EQ(g.status, 0) << g.err;
    EXPECT_EQ(sheet_counts(g.err, "SVK1210N.bin").added, 1) << g.err;
    ASSERT_EQ(run_program(bin("vexo2gpkg"), {}, e.dir.path).status, 0);
    EXPECT_TRUE(Gpkg(e.dir.file("TREN.gpkg")).problems().empty());
    e.export_again();
    for (const char* f : kExchange)
        EXPECT_TRUE(only_in(comparable(f, e.exchange[f]), comparable(f, e.dir.read(f))).empty() &&
                    only_in(comparable(f, e.dir.read(f)), comparable(f, e.exchange[f])).empty())
            << f;
}

// --- Refusals ---------------------------------------------------------------

struct RefusalCase {
    const char* name;
    std::function<void(Gpkg&)> edit;
    const char* layer;
    const char* message;  ///< part of the refusal
};

std::unique_ptr<OGRFeature> any(Gpkg& g, const char* layer, const char* where = "hoja = 'SVK1200S'") {
    return g.first(layer, where);
}
void save(Gpkg& g, const char* layer, OGRFeature& f) { ASSERT_EQ(g.ds->GetLayerByName(layer)->SetFeature(&f), OGRERR_NONE); }

TEST(Gpkg2vexoRefusals, NothingWritten) {
    const RefusalCase cases[] = {
        {"code not in the table",
         [](Gpkg& g) {
             auto f = any(g, "lineas");
             f->SetField("codigo", "777777");
             save(g, "lineas", *f);
         },
         "lineas", "no est\xC3\xA1 en la tabla de c\xC3\xB3" "digos"},
        {"line of 15001 points",
         [](Gpkg& g) {
             auto f = any(g, "lineas");
             OGRLineString l;
             for (int i = 0; i < 15001; ++i) l.addPoint(304100.0 + i * 0.01, 4420010.0 + (i % 2), 0.0);
             f->SetGeometry(&l);
             save(g, "lineas", *f);
         },
         "lineas", "15001 puntos"},
        {"256 references",
         [](Gpkg& g) {
             auto f = any(g, "lineas");
             std::string refs;
             for (int i = 0; i < 256; ++i) refs += (i ? ";" : "") + std::string("1:") + std::to_string(i) + ":";
             f->SetField("referencias", refs.c_str());
             save(g, "lineas", *f);
         },
         "lineas", "256 referencias"},
        {"text beyond code page 850",
         [](Gpkg& g) {
             auto f = any(g, "textos");
             f->SetField("texto", "CALLE \xE2\x82\xAC");  // the euro sign
             save(g, "textos", *f);
         },
         "textos", "p\xC3\xA1gina de c\xC3\xB3" "digos 850"},
        {"wrong geometry type",
         [](Gpkg& g) {
             auto f = any(g, "textos");
             OGRLineString l;
             l.addPoint(304100.0, 4420010.0, 0.0);
             l.addPoint(304101.0, 4420010.0, 0.0);
             f->SetGeometry(&l);
             save(g, "textos", *f);
         },
         "textos", "es una l\xC3\xADnea y en la capa textos va un punto"},
        {"outside every sheet",
         [](Gpkg& g) {
             auto f = any(g, "puntos");
             OGRPoint p(100.0, 200.0, 0.0);
             f->SetGeometry(&p);
             save(g, "puntos", *f);
         },
         "puntos", "fuera de todas las hojas"},
        {"no geometry",
         [](Gpkg& g) {
             auto f = any(g, "lineas");
             f->SetGeometryDirectly(nullptr);
             save(g, "lineas", *f);
         },
         "lineas", "no tiene geometr\xC3\xAD" "a"},
        {"references badly written",
         [](Gpkg& g) {
             auto f = any(g, "puntos");
             f->SetField("referencias", "2:7:;1:siete:");
             save(g, "puntos", *f);
         },
         "puntos", "\xC2\xAB" "1:siete:\xC2\xBB est\xC3\xA1 mal escrita"},
        {"new text without height",
         [](Gpkg& g) {
             OGRLayer* l = g.ds->GetLayerByName("textos");
             OGRFeature f(l->GetLayerDefn());
             f.SetField("codigo", "019001");
             f.SetField("texto", "CALLE NUEVA");
             OGRPoint p(410010.0, 4420110.0, 0.0);
             f.SetGeometry(&p);
             ASSERT_EQ(l->CreateFeature(&f), OGRERR_NONE);
         },
         "textos", "no tiene altura"},
        {"line of two parts",
         [](Gpkg& g) {
             auto f = any(g, "lineas");
             OGRMultiLineString m;
             for (double dy : {0.0, 5.0}) {
                 OGRLineString l;
                 l.addPoint(410010.0, 4420010.0 + dy, 0.0);
                 l.addPoint(410020.0, 4420010.0 + dy, 0.0);
                 m.addGeometry(&l);
             }
             f->SetGeometry(&m);
             save(g, "lineas", *f);
         },
         "lineas", "es varias l\xC3\xADneas y en la capa lineas va una l\xC3\xADnea"},
        {"new feature of an unknown sheet",
         [](Gpkg& g) {
             OGRLayer* l = g.ds->GetLayerByName("puntos");
             OGRFeature f(l->GetLayerDefn());
             f.SetField("hoja", "NOHAY");
             f.SetField("codigo", "018101");
             OGRPoint p(304110.0, 4420110.0, 0.0);
             f.SetGeometry(&p);
             ASSERT_EQ(l->CreateFeature(&f), OGRERR_NONE);
         },
         "puntos", "NOHAY"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir job;
        copy_dir(kSample, job.path);
        ASSERT_EQ(run_program(bin("vexo2gpkg"), {}, job.path).status, 0);
        GIntBig fid = -1;
        {
            Gpkg g(job.file("TREN.gpkg"), true);
            ASSERT_TRUE(g.ds);
            c.edit(g);
            if (auto f = any(g, c.layer, "1 = 1")) fid = f->GetFID();
        }
        auto before = element_files(job.path);
        std::string listing = names(job.path);
        for (const std::vector<std::string>& args : {std::vector<std::string>{"TREN.gpkg", "--check"}, std::vector<std::string>{"TREN.gpkg"}}) {
            Result r = gpkg2vexo(job.path, args);
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_NE(r.err.find(std::string("capa ") + c.layer + ", elemento "), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("1 problema que corregir"), std::string::npos) << r.err;
            EXPECT_EQ(element_files(job.path), before);
            EXPECT_EQ(names(job.path), listing);
        }
        (void)fid;
    }
}

// --check on an untouched GeoPackage: nothing to refuse, nothing written.
TEST(Gpkg2vexoRefusals, CheckWritesNothing) {
    TempDir job;
    copy_dir(kSample, job.path);
    ASSERT_EQ(run_program(bin("vexo2gpkg"), {}, job.path).status, 0);
    for (auto& [name, bytes] : element_files(job.path)) fs::remove(job.file(name));
    std::string listing = names(job.path);
    TempDir elsewhere;
    Result r = run_program(bin("gpkg2vexo"), {"-C", job.path, "TREN.gpkg", "--check"}, elsewhere.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("nada que corregir"), std::string::npos) << r.err;
    EXPECT_EQ(names(job.path), listing);
    EXPECT_EQ(names(elsewhere.path), "");
    EXPECT_EQ(gpkg2vexo(job.path, {"--help"}).status, 0);
    EXPECT_EQ(gpkg2vexo(job.path, {"TREN.gpkg", "--nada"}).status, 2);
    Result bad = gpkg2vexo(job.path, {"NOHAY.gpkg"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("NOHAY.gpkg"), std::string::npos);
    EXPECT_EQ(gpkg2vexo(job.path, {}).status, 2);
    // Any other GeoPackage is said so, and nothing is written.
    job.write("otro.csv", "WKT,x\n\"POINT (1 2)\",a\n");
    ASSERT_EQ(gdal("ogr2ogr", {"-f", "GPKG", "otro.gpkg", "otro.csv"}, job.path).status, 0);
    listing = names(job.path);
    Result other = gpkg2vexo(job.path, {"otro.gpkg"});
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.err.find("no es un GeoPackage de esta versi\xC3\xB3n de vexo2gpkg"), std::string::npos) << other.err;
    EXPECT_EQ(names(job.path), listing);
}

// An element file that cannot be replaced (here a folder of that name) ends
// the run after the earlier sheets were moved: they are put back as they were.
TEST(Gpkg2vexoRefusals, FailedMovePutsBackTheOldFiles) {
    TempDir job;
    copy_dir(kSample, job.path);
    ASSERT_EQ(run_program(bin("vexo2gpkg"), {}, job.path).status, 0);
    sql(job.path, "UPDATE textos SET texto = 'CALLE NUEVA' WHERE hoja = 'SVK1200N'");
    fs::remove(job.file("SVK1210N.bin"));
    fs::create_directory(job.file("SVK1210N.bin"));
    fs::remove(job.file("SVK1200S.bin"));  // one sheet without its file
    auto before = element_files(job.path);
    std::string listing = names(job.path);
    Result r = gpkg2vexo(job.path);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("SVK1210N.bin"), std::string::npos) << r.err;
    EXPECT_EQ(element_files(job.path), before);
    EXPECT_EQ(names(job.path), listing);
}

// --- The whole round trip ---------------------------------------------------

// Exchange files -> QUIRAN -> element files -> vexo2gpkg -> gpkg2vexo ->
// exports: the exports give what they give from QUIRAN's element files.
TEST(Gpkg2vexoRoundTrip, FromTheExchangeFiles) {
    TempDir job;
    for (const char* name : {"TREN", "CATASTRO.TAB", "CATDBS.DBF", "REFCAT.TXT", "QUIRAN.TAB", "T.1", "P", "X", "S"})
        job.write(name, read_file(kSample + "/" + name));
    std::string table = read_file(kSample + "/PARCELAS.DBF");
    ASSERT_GT(table.size(), 32u);
    std::size_t header = static_cast<unsigned char>(table[8]) | static_cast<unsigned char>(table[9]) << 8;
    std::string empty = table.substr(0, header) + "\x1A";
    std::fill(empty.begin() + 4, empty.begin() + 8, '\0');
    job.write("PARCELAS.DBF", empty);
    for (const char* exchange : {"T.1", "P", "X", "S"}) {
        Result r = run_program(bin("QUIRAN"), {exchange, "--table", "PARCELAS", "--yes"}, job.path);
        ASSERT_EQ(r.status, 0) << exchange << ": " << r.err;
    }
    for (const char* base : {"SVK1200S", "SVK1200N", "SVK1210S", "SVK1210N"}) {
        std::string drawing;
        for (const char* kind : {".T", ".P", ".X", ".S"}) drawing += job.read(std::string(base) + kind);
        job.write(std::string(base) + ".bin", drawing);
    }
    TempDir direct;
    copy_dir(job.path, direct.path);
    for (const char* p : kExports) ASSERT_EQ(run_program(bin(p), {}, direct.path).status, 0) << p;

    auto bins = element_files(job.path);
    ASSERT_EQ(run_program(bin("vexo2gpkg"), {}, job.path).status, 0);
    for (auto& [name, bytes] : bins) fs::remove(job.file(name));
    Result g = gpkg2vexo(job.path);
    ASSERT_EQ(g.status, 0) << g.err;
    EXPECT_EQ(element_files(job.path), bins);
    for (const char* p : kExports) ASSERT_EQ(run_program(bin(p), {}, job.path).status, 0) << p;
    for (const char* f : kExchange) EXPECT_TRUE(job.read(f) == direct.read(f)) << f;
    for (const char* f : {"T.1", "P", "X"}) EXPECT_TRUE(job.read(f) == read_file(kSample + "/" + f)) << f;
}

// --- Edited features rebuilt by the writer's rules ------------------------------

std::int32_t le32(const std::string& b, std::size_t at) {
    return static_cast<std::int32_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8 |
                                     static_cast<unsigned char>(b[at + 2]) << 16 |
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24);
}

TEST(Gpkg2vexoRebuilt, WriterRulesOrderAndPlace) {
    TempDir job;
    job.write("TREN", header_line('U', 30, 1000) + "\n" + sheet_line("30SVK1234N") + "\n");
    job.write("CATASTRO.TAB", "1112??\n018101\n019001\n168113\n");
    const std::int32_t x = 41300000 + 1000, y = 442450000 + 2000;
    const std::vector<Elem> elems = {
        line("111201", {x, y, 0, x + 10, y, 0}, {{2, 7, ""}}),  // 1: moved to the end by its orden
        line("111201", {x, y, 0, x + 20, y, 0}),                 // 2: new points, repeated ones among them
        text("019001", x, y, "VIEJO", 100, 0),                   // 3: new text, height and angle
        line("018101", {x + 5, y + 5, 9}),                       // 4: untouched
        line("111201", {x, y, 0, x + 30, y, 0}),                 // 5: collapsed onto one point: gone
    };
    job.write("SVK1234N.bin", element_file(elems));
    ASSERT_EQ(run_program(bin("vexo2gpkg"), {}, job.path).status, 0);
    {
        Gpkg g(job.file("TREN.gpkg"), true);
        ASSERT_TRUE(g.ds);
        auto at = [&](const char* layer, int orden) { return g.first(layer, "orden = " + std::to_string(orden)); };
        auto f = at("lineas", 1);
        f->SetField("orden", 100);
        save(g, "lineas", *f);
        f = at("lineas", 2);
        OGRLineString l;
        for (auto [dx, dy] : {std::pair{0, 0}, {0, 0}, {100, 0}, {100, 0}, {100, 50}, {0, 0}})
            l.addPoint((x + dx) * 0.01, (y + dy) * 0.01, 1.5);
        f->SetGeometry(&l);
        save(g, "lineas", *f);
        f = at("textos", 3);
        f->SetField("texto", "  \xC3\x91" "ANDU  ");  // trimmed, code page 850
        f->SetField("altura", 2.504);
        f->SetField("angulo", -90.004);
        save(g, "textos", *f);
        f = at("lineas", 5);
        OGRLineString one;
        one.addPoint(x * 0.01, y * 0.01, 0.0);
        one.addPoint(x * 0.01, y * 0.01, 0.0);
        f->SetGeometry(&one);
        save(g, "lineas", *f);
        OGRLayer* pl = g.ds->GetLayerByName("puntos");
        OGRFeature n(pl->GetLayerDefn());  // new: no sheet, no position
        n.SetField("codigo", "018101");
        OGRPoint p((x + 7) * 0.01, (y + 7) * 0.01, 0.0);
        n.SetGeometry(&p);
        ASSERT_EQ(pl->CreateFeature(&n), OGRERR_NONE);
    }
    Result r = gpkg2vexo(job.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sheet_counts(r.err, "SVK1234N.bin"), (Counts{2, 2, 1, 1})) << r.err;

    std::string got = job.read("SVK1234N.bin");
    Elem moved = line("111201", {x, y, 150, x + 100, y, 150, x + 100, y + 50, 150, x, y, 150});
    std::int32_t box[] = {x, y, 150, x + 100, y + 50, 150};
    std::copy(std::begin(box), std::end(box), moved.extent);
    std::string first = element_bytes(moved);
    ASSERT_GE(got.size(), first.size());
    // The date and time of writing, today's.
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::int32_t date = le32(got, 12 + 24), time = le32(got, 12 + 28);
    EXPECT_LE(std::abs(date - (tm.tm_year * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday)), 1);
    EXPECT_TRUE(time >= 0 && time <= 235959 && time % 100 < 60) << time;
    moved.extent[6] = date, moved.extent[7] = time;

    // The text: height 250 cm, angle 270 degrees, box from P along u = (0, -1), n = (1, 0).
    Elem t = text("019001", x, y, "\xA5" "ANDU", 250, 27000);
    double a = 27000 * 0.000174533, L = 5 * 250.0;
    double cx[] = {double(x), x + L * std::cos(a), x + L * std::cos(a) - 250 * std::sin(a), x - 250 * std::sin(a)};
    double cy[] = {double(y), y + L * std::sin(a), y + L * std::sin(a) + 250 * std::cos(a), y + 250 * std::cos(a)};
    t.extent[0] = static_cast<std::int32_t>(*std::min_element(cx, cx + 4)), t.extent[3] = static_cast<std::int32_t>(*std::max_element(cx, cx + 4));
    t.extent[1] = static_cast<std::int32_t>(*std::min_element(cy, cy + 4)), t.extent[4] = static_cast<std::int32_t>(*std::max_element(cy, cy + 4));
    Elem last = elems[0];
    Elem added = line("018101", {x + 7, y + 7, 0});
    added.extent[0] = added.extent[3] = x + 7, added.extent[1] = added.extent[4] = y + 7;
    std::string expect = element_bytes(moved) + element_bytes(t) + element_bytes(elems[3]) + element_bytes(last);
    std::string tail = got.substr(std::min(got.size(), expect.size()));
    ASSERT_EQ(got.substr(0, expect.size()), expect);
    // The new point at the very end, with its own date and time.
    ASSERT_EQ(tail.size(), 48u + 12u);
    added.extent[6] = le32(tail, 36), added.extent[7] = le32(tail, 40);
    EXPECT_EQ(tail, element_bytes(added));
}

// A new feature goes to the end of the sheet its field hoja names, wherever
// it lies; without a sheet, to the end of the sheet whose window holds it.
TEST(Gpkg2vexoRebuilt, NewFeaturesPlaced) {
    TempDir job;
    copy_dir(kSample, job.path);
    auto before = element_files(job.path);
    ASSERT_EQ(run_program(bin("vexo2gpkg"), {}, job.path).status, 0);
    {
        Gpkg g(job.file("TREN.gpkg"), true);
        OGRLayer* l = g.ds->GetLayerByName("puntos");
        for (const char* hoja : {"SVK1210S", ""}) {
            OGRFeature f(l->GetLayerDefn());
            if (*hoja) f.SetField("hoja", hoja);
            f.SetField("codigo", "018101");
            OGRPoint p(410123.45, 4420678.9, 1.0);  // in the window of SVK1200N
            f.SetGeometry(&p);
            ASSERT_EQ(l->CreateFeature(&f), OGRERR_NONE);
        }
    }
    Result r = gpkg2vexo(job.path);
    ASSERT_EQ(r.status, 0) << r.err;
    auto after = element_files(job.path);
    for (const char* sheet : {"SVK1210S.bin", "SVK1200N.bin"}) {
        SCOPED_TRACE(sheet);
        ASSERT_EQ(after[sheet].size(), before[sheet].size() + 60);
        EXPECT_TRUE(after[sheet].compare(0, before[sheet].size(), before[sheet]) == 0);
        std::string added = after[sheet].substr(before[sheet].size());
        EXPECT_EQ(added.substr(0, 12), std::string("C=018101\0\0\x01\0", 12));
        EXPECT_EQ(le32(added, 48), 41012345);
        EXPECT_EQ(le32(added, 52), 442067890);
        EXPECT_EQ(sheet_counts(r.err, sheet).added, 1) << r.err;
    }
    EXPECT_EQ(after["SVK1200S.bin"], before["SVK1200S.bin"]);
    EXPECT_EQ(after["SVK1210N.bin"], before["SVK1210N.bin"]);
}

}  // namespace
