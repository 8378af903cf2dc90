// vexo2gpkg_test.cpp - the GeoPackage of the sample job and of jobs built in
// code, read back through GDAL; bad inputs; the output replaced whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dbase/tests/dbf_fixture.h"
#include "kernel/element.h"
#include "kernel/export_run.h"
#include "kernel/platform.h"
#include "vexo2gpkg/tests/gpkg_fixture.h"

namespace v2g::test {
namespace {

namespace fs = std::filesystem;

// A copy of the sample job, with the error markers of tramos and superficies.
struct SampleJob {
    // Copies samples/job into a fresh temporary directory. It then runs tramos and superficies
    // there, which leave the .T and .S marker files that the marcas layer is checked against.
    TempDir dir;
    SampleJob() {
        for (auto& e : fs::directory_iterator(std::string(CADASTRO_SOURCE_DIR) + "/samples/job"))
            fs::copy_file(e.path(), dir.file(e.path().filename().string()));
        EXPECT_EQ(run_program(bin("tramos"), {}, dir.path).status, 0);
        EXPECT_EQ(run_program(bin("superficies"), {}, dir.path).status, 0);
    }
};

// Elements of each layer's kind, counted by walking the element files.
std::map<std::string, long> kernel_counts(const std::string& dir, const std::vector<std::string>& files) {
    // These are reference counts made with the kernel reader, independent of vexo2gpkg. An element
    // with marker '=' goes to puntos if it is a C with one point, to lineas if it is a C with
    // more, and to textos if it is a T with at least two points. Anything else goes to otros.
    // rotulos is counted on top of textos, not instead of it.
    std::map<std::string, long> n;
    for (const std::string& name : files) {
        cad::ElementReader r;
        cad::ElementBuffers b;
        EXPECT_TRUE(cad::allocate_element_buffers(b));
        EXPECT_TRUE(cad::reader_open(r, cad::open_existing(dir + "/" + name, "rb")));
        cad::Element e;
        // Reading stops at the first head or body that is not Ok.
        while (cad::read_head(r, e) == cad::ReadStatus::Ok && cad::read_body(r, e, b) == cad::ReadStatus::Ok) {
            bool ok = e.marker == '=';
            if (ok && e.kind == 'C' && e.point_count == 1) ++n["puntos"];
            else if (ok && e.kind == 'C' && e.point_count > 1) ++n["lineas"];
            else if (ok && e.kind == 'T' && e.point_count >= 2) ++n["textos"];
            else ++n["otros"];
            cad::CodeSplit c = cad::code_split(e.code);
            if (ok && e.kind == 'T' && e.point_count >= 2 && c.group >= 1 && c.subgroup >= 40 && c.subgroup <= 69)
                ++n["rotulos"];
        }
    }
    return n;
}

TEST(GpkgSampleJob, LayersCountsAndCrs) {
    SampleJob job;
    Result r = run_program(bin("vexo2gpkg"), {}, job.dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    Gpkg g(job.dir.file("TREN.gpkg"));
    ASSERT_TRUE(g.ds);
    std::set<std::string> names;
    for (auto* l : g.ds->GetLayers()) names.insert(l->GetName());
    // The exact set of layers, including layer_styles, which holds the QML.
    EXPECT_EQ(names, (std::set<std::string>{"hojas", "lineas", "puntos", "textos", "otros", "rotulos", "marcas", "manzanas",
                                            "parcelas", "poligonos", "parcelas_rusticas", "topologia", "layer_styles"}));
    auto expect = kernel_counts(job.dir.path, {"SVK1200S.bin", "SVK1200N.bin", "SVK1210S.bin", "SVK1210N.bin"});
    for (const char* layer : {"lineas", "puntos", "textos", "otros", "rotulos"})
        EXPECT_EQ(g.count(layer), expect[layer]) << layer;
    EXPECT_EQ(g.count("hojas"), 4);
    // Each marker file's markers, as many as its bytes hold.
    long markers = 0;
    for (auto& e : fs::directory_iterator(job.dir.path)) {
        std::string ext = e.path().extension().string();
        // Each marker takes 120 bytes, so the integer division gives the marker count.
        if (ext == ".T" || ext == ".S") markers += static_cast<long>(fs::file_size(e.path()) / 120);
    }
    // This keeps the next comparison from passing vacuously as 0 == 0.
    EXPECT_GT(markers, 0);
    EXPECT_EQ(g.count("marcas"), markers);
    // Three blocks by three, of two parcels each, per sheet; no problem.
    EXPECT_EQ(g.count("manzanas"), 36);
    EXPECT_EQ(g.count("parcelas"), 72);
    EXPECT_EQ(g.count("topologia"), 0);
    for (const char* layer : {"hojas", "lineas", "textos", "topologia", "parcelas"}) {
        const OGRSpatialReference* srs = g.layer(layer)->GetSpatialRef();
        ASSERT_NE(srs, nullptr) << layer;
        // 25830 is ETRS89 / UTM zone 30N, which the header's zone 30 and the default datum give.
        EXPECT_STREQ(srs->GetAuthorityCode(nullptr), "25830") << layer;
    }
    // The summary on standard error names every layer.
    EXPECT_NE(r.err.find("parcelas                  72"), std::string::npos) << r.err;
}

TEST(GpkgSampleJob, NamedFeaturesInMetresAndJoinedRecords) {
    SampleJob job;
    // The first run exits with 1 because out/ does not exist yet, which shows the program does not
    // create the output directory. The same command succeeds once the directory is made.
    ASSERT_EQ(run_program(bin("vexo2gpkg"), {"-q", "--datum", "ED50", "-o", "out/job.gpkg"}, job.dir.path).status, 1);
    fs::create_directory(job.dir.file("out"));
    Result r = run_program(bin("vexo2gpkg"), {"-q", "--datum", "ED50", "-o", "out/job.gpkg"}, job.dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    Gpkg g(job.dir.file("out/job.gpkg"));
    // ED50 in zone 30 gives EPSG 23030.
    EXPECT_STREQ(g.layer("lineas")->GetSpatialRef()->GetAuthorityCode(nullptr), "23030");
    // Sheet 30SVK1200S: origin 410000 m, 4420000 m; its first block's first side.
    auto first = g.features("lineas", "hoja = 'SVK1200S' AND orden = 1");
    ASSERT_EQ(first.size(), 1u);
    auto* ls = first[0]->GetGeometryRef()->toLineString();
    // Coordinates are stored in centimetres and scaled by 0.01, so the first vertex lies 12 m from
    // the sheet origin on each axis.
    EXPECT_DOUBLE_EQ(ls->getX(0), 410012.0);
    EXPECT_DOUBLE_EQ(ls->getY(0), 4420012.0);
    EXPECT_STREQ(first[0]->GetFieldAsString("codigo"), "111101");
    EXPECT_STREQ(first[0]->GetFieldAsString("descripcion"), "Linea de manzana");
    EXPECT_EQ(first[0]->GetFieldAsInteger("grupo"), 11);
    EXPECT_EQ(first[0]->GetFieldAsInteger("subgrupo"), 11);
    EXPECT_EQ(first[0]->GetFieldAsInteger("clase"), 1);
    auto sheet = g.features("hojas", "hoja = 'SVK1200S'");
    ASSERT_EQ(sheet.size(), 1u);
    OGREnvelope env;
    sheet[0]->GetGeometryRef()->getEnvelope(&env);
    // At 1:1000 the sheet polygon is a fixed window, 1000 m wide and 500 m high.
    EXPECT_EQ(std::vector<double>({env.MinX, env.MinY, env.MaxX, env.MaxY}),
              std::vector<double>({410000, 4420000, 411000, 4420500}));
    EXPECT_STREQ(sheet[0]->GetFieldAsString("nombre"), "30SVK1200S");
    // The first parcel label and its record 1 of PARCELAS.DBF.
    auto label = g.features("rotulos", "hoja = 'SVK1200S' AND codigo = '145201'");
    ASSERT_FALSE(label.empty());
    OGRFeature& f = *label[0];
    EXPECT_STREQ(f.GetFieldAsString("texto"), "01");
    // The label's reference joins record 1 of PARCELAS.DBF, whose columns appear as fields of the
    // label. PARCELA is typed as a 64-bit integer.
    EXPECT_EQ(f.GetFieldAsInteger64("REGISTRO"), 1);
    EXPECT_STREQ(f.GetFieldAsString("MANZANA"), "10000");
    EXPECT_EQ(f.GetFieldAsInteger64("PARCELA"), 1);
    EXPECT_EQ(f.GetFieldAsInteger64("EJE_VIA"), 1);
    EXPECT_STREQ(f.GetFieldAsString("NPOLICIA"), "1");
    EXPECT_STREQ(f.GetFieldAsString("refcat"), "1000001VK1200S");
    EXPECT_EQ(f.GetFieldDefnRef(f.GetFieldIndex("PARCELA"))->GetType(), OFTInteger64);
    // A marker of tramos with its log line.
    auto marks = g.features("marcas", "origen = 'tramos' AND mensaje LIKE '%999999%'");
    ASSERT_EQ(marks.size(), 1u);
    // The log line is stored as UTF-8.
    EXPECT_STREQ(marks[0]->GetFieldAsString("mensaje"), "C\xC3\xB3" "digo erroneo >999999< (orden 102)");
}

// One job of odd elements, with the field values and bytes each must give.
TEST(GpkgElements, FieldsAndKeptBytes) {
    TempDir dir;
    // The text has height 250 cm, angle 4500 hundredths of a degree and Z 70000 cm, which are
    // checked below as 2.5, 45.0 and 700.0. Its source byte 0xA5 must arrive as the two UTF-8
    // bytes C3 91. Its two references are joined as "2:15:;1:7:030102".
    Elem street = text("019001", kOx + 100, kOy + 200, "CALLE ESPA\xA5" "A", 250, 4500, 70000,
                       {{2, 15, ""}, {1, 7, "030102"}});
    // The repeated first vertex is written, and extent slots 6 and 7 must come out as fecha and
    // hora.
    Elem axis = line("030102", {kOx, kOy, 100, kOx, kOy, 100, kOx + 500, kOy, 200}, {{1, 3, ""}});
    axis.extent[6] = 1030707;
    axis.extent[7] = 123456;
    // A kind other than C or T, a blank marker, a line with no points and a text with a single
    // point all go to otros.
    Elem other = line("111101", {kOx, kOy, 0});
    other.kind = 'X';
    Elem unmarked = text("145201", kOx, kOy, "01");
    unmarked.marker = ' ';
    Elem empty = line("111101", {});
    Elem short_text = text("019001", kOx, kOy, "");
    short_text.point_count = 1;
    short_text.raw_area.clear();
    Elem padded = text("019001", kOx, kOy, "AB");
    // A non-zero byte after the terminating NUL is what makes the text keep its raw bytes in
    // crudo.
    padded.raw_area[5] = 'Z';  // a byte after the NUL
    std::vector<Elem> elems = {street, axis, other, unmarked, empty, short_text, padded};
    std::string bytes = element_file(elems);
    // The first 40 bytes of a whole line, appended after the full elements, form an incomplete
    // final element.
    std::string cut = element_bytes(line("111101", {kOx, kOy, 0, kOx + 1, kOy, 0})).substr(0, 40);
    one_sheet_job(dir, elems);
    // Overwrites the element file written by one_sheet_job with the elements followed by the cut
    // tail.
    dir.write("SVK1234N.bin", bytes + cut);
    Summary s;
    std::string err;
    ASSERT_EQ(convert(dir, s, &err), RunResult::Written);
    EXPECT_NE(err.find("Error elemento incompleto al final del fichero... SVK1234N.bin (40 bytes"), std::string::npos) << err;
    Gpkg g(dir.file("TREN.gpkg"));

    auto texts = g.features("textos");
    ASSERT_EQ(texts.size(), 2u);
    OGRFeature& t = *texts[0];
    EXPECT_STREQ(t.GetFieldAsString("texto"), "CALLE ESPA\xC3\x91" "A");
    EXPECT_DOUBLE_EQ(t.GetFieldAsDouble("altura"), 2.5);
    EXPECT_DOUBLE_EQ(t.GetFieldAsDouble("angulo"), 45.0);
    EXPECT_STREQ(t.GetFieldAsString("referencias"), "2:15:;1:7:030102");
    EXPECT_TRUE(t.IsFieldNull(t.GetFieldIndex("fecha")));
    // crudo stays null when the padding is all zero.
    EXPECT_TRUE(t.IsFieldNull(t.GetFieldIndex("crudo")));
    EXPECT_STREQ(t.GetFieldAsString("extension"), "0 0 0 0 0 0 250 0 4500");
    auto* p = t.GetGeometryRef()->toPoint();
    EXPECT_DOUBLE_EQ(p->getX(), (kOx + 100) * 0.01);
    EXPECT_DOUBLE_EQ(p->getZ(), 700.0);
    // A text whose padding is not zero keeps its bytes.
    EXPECT_EQ(std::string(texts[1]->GetFieldAsString("crudo")).size(), element_bytes(padded).size() * 2);

    auto lines = g.features("lineas");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->GetFieldAsInteger("fecha"), 1030707);
    EXPECT_EQ(lines[0]->GetFieldAsInteger("hora"), 123456);
    // orden is the element's 1-based position in the file. The axis is the second element.
    EXPECT_EQ(lines[0]->GetFieldAsInteger64("orden"), 2);
    EXPECT_EQ(lines[0]->GetGeometryRef()->toLineString()->getNumPoints(), 3);  // the repeated point kept

    // Other kinds, unmarked elements, no points, one-slot texts and the cut tail, in order, byte for byte.
    auto others = g.features("otros");
    ASSERT_EQ(others.size(), 5u);
    // The otros rows take positions 3, 4, 5, 6 and 8. Position 7 is the padded text in textos, and
    // 8 is the cut tail, the only row with cortado 1.
    const std::vector<std::pair<long, std::string>> expected = {{3, element_bytes(other)},
                                                                {4, element_bytes(unmarked)},
                                                                {5, element_bytes(empty)},
                                                                {6, element_bytes(short_text)},
                                                                {8, cut}};
    for (std::size_t i = 0; i < others.size(); ++i) {
        int n = 0;
        const GByte* b = others[i]->GetFieldAsBinary(others[i]->GetFieldIndex("bytes"), &n);
        EXPECT_EQ(others[i]->GetFieldAsInteger64("orden"), expected[i].first);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b), n), expected[i].second) << i;
        EXPECT_EQ(others[i]->GetFieldAsInteger("cortado"), i == 4 ? 1 : 0);
    }
    auto sheet = g.features("hojas");
    ASSERT_EQ(sheet.size(), 1u);
    // elementos counts all 8 elements, the cut tail included.
    EXPECT_EQ(sheet[0]->GetFieldAsInteger64("elementos"), 8);
}

// At 1:2000 there is no fixed window, so the sheet is the extent of its points. X runs from 99000
// to 100500 cm, giving 990–1005 m. Y runs from 200000 to 201000 cm, giving 2000–2010 m, with the
// one-point line setting the maximum Y.
TEST(GpkgElements, SheetsOfOtherScalesAreTheExtentOfTheirPoints) {
    TempDir dir;
    std::string list = header_line('U', 29, 2000) + "\n" + sheet_line("30SVK1234N") + "\n";
    dir.write("TREN", list);
    dir.write("SVK1234N.bin", element_file({line("111101", {100000, 200000, 0, 100500, 200300, 0}),
                                            text("145201", 99000, 200100, "01"), line("018101", {100200, 201000, 5})}));
    Summary s;
    ASSERT_EQ(convert(dir, s), RunResult::Written);
    Gpkg g(dir.file("TREN.gpkg"));
    auto sheet = g.features("hojas");
    ASSERT_EQ(sheet.size(), 1u);
    OGREnvelope env;
    sheet[0]->GetGeometryRef()->getEnvelope(&env);
    EXPECT_EQ(std::vector<double>({env.MinX, env.MinY, env.MaxX, env.MaxY}), std::vector<double>({990, 2000, 1005, 2010}));
    EXPECT_STREQ(g.layer("hojas")->GetSpatialRef()->GetAuthorityCode(nullptr), "25829");
    // No sheet window at this scale: nothing leaves the sheet.
    EXPECT_EQ(g.problems(), (std::map<std::string, int>{{"extremo_suelto", 2}, {"rotulo_fuera", 1}}));
}

TEST(GpkgBadInput, WrittenWithWhatCouldBeReadAndEveryProblemSaid) {
    TempDir dir;
    std::string list = header_line('U', 30, 1000) + "\n" + sheet_line("30SVK1234N") + "\n" + sheet_line("30SVK1234S") + "\n";
    dir.write("TREN", list);
    // Besides an unknown code, the file ends with two stray bytes, which form an incomplete
    // element. The second sheet has no element file.
    dir.write("SVK1234N.bin", element_file({line("777777", {kOx, kOy, 0, kOx + 100, kOy, 0}),
                                           text("145201", kOx + 50, kOy + 50, "01", 200, 0, 0, {{2, 1, ""}})}) +
                                 "CX");
    // The catalog lists table 2, whose file is missing.
    dir.write("CATDBS.DBF", dbf_catalog({{2, "PARCELAS"}}));
    dir.write("CATASTRO.TAB", "1452?? Rotulo de parcela\n");
    Result r = run_program(bin("vexo2gpkg"), {"-q"}, dir.path);
    // The run still exits 0, and each problem must appear on standard error.
    EXPECT_EQ(r.status, 0);
    for (const char* said : {"No se puede abrir el archivo... SVK1234S.bin", "c\xC3\xB3" "digo desconocido \"777777\"",
                             "no se puede leer la tabla", "incompleto al final del fichero... SVK1234N.bin"})
        EXPECT_NE(r.err.find(said), std::string::npos) << said << "\n" << r.err;
    Gpkg g(dir.file("TREN.gpkg"));
    // The line with the unknown code is still written to lineas.
    EXPECT_EQ(g.count("lineas"), 1);
    EXPECT_EQ(g.count("rotulos"), 1);
    EXPECT_EQ(g.count("otros"), 1);
    auto missing = g.features("hojas", "hoja = 'SVK1234S'");
    ASSERT_EQ(missing.size(), 1u);
    // The missing sheet has a null element count but still gets its 1:1000 window.
    EXPECT_TRUE(missing[0]->IsFieldNull(missing[0]->GetFieldIndex("elementos")));
    EXPECT_NE(missing[0]->GetGeometryRef(), nullptr);  // the 1:1000 window all the same
}

TEST(GpkgBadInput, NoCatalogGivesEmptyRecordFields) {
    TempDir dir;
    one_sheet_job(dir, {text("145201", kOx + 50, kOy + 50, "01", 200, 0, 0, {{2, 1, ""}})});
    Summary s;
    std::string err;
    ASSERT_EQ(convert(dir, s, &err), RunResult::Written);
    // Without CATDBS.DBF the label is kept, and only its joined record fields stay null.
    EXPECT_NE(err.find("no se puede leer el cat\xC3\xA1logo ./CATDBS.DBF"), std::string::npos) << err;
    Gpkg g(dir.file("TREN.gpkg"));
    auto f = g.features("rotulos");
    ASSERT_EQ(f.size(), 1u);
    EXPECT_TRUE(f[0]->IsFieldNull(f[0]->GetFieldIndex("MANZANA")));
    EXPECT_STREQ(f[0]->GetFieldAsString("texto"), "01");
}

TEST(GpkgOutput, ReplacedWholeOrLeftAsItWas) {
    TempDir dir;
    one_sheet_job(dir, {line("111101", {kOx, kOy, 0, kOx + 100, kOy, 0})});
    dir.write("CATASTRO.TAB", "1111?? Linea de manzana\n");
    dir.write("TREN.gpkg", "old");
    // A sheet list that cannot be read: nothing is written, the old file stays.
    Result bad = run_program(bin("vexo2gpkg"), {"NOHAY"}, dir.path);
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("No se puede abrir el archivo  NOHAY"), std::string::npos) << bad.err;
    EXPECT_EQ(dir.read("TREN.gpkg"), "old");
    EXPECT_FALSE(dir.exists("NOHAY.gpkg"));
    Result ok = run_program(bin("vexo2gpkg"), {"-q"}, dir.path);
    ASSERT_EQ(ok.status, 0) << ok.err;
    // With -q and no problems, nothing at all is written to standard error.
    EXPECT_EQ(ok.err, "");
    EXPECT_EQ(Gpkg(dir.file("TREN.gpkg")).count("lineas"), 1);
    // No temporary file is left beside it.
    for (auto& e : fs::directory_iterator(dir.path))
        EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
}

TEST(GpkgCommandLine, OutputNamesAndUsage) {
    // The extension is replaced only in the last path component: "a.b/TREN" gets ".gpkg" appended,
    // while "TREN.DBV" loses ".DBV".
    EXPECT_EQ(default_output("TREN"), "TREN.gpkg");
    EXPECT_EQ(default_output("jobs/TREN.DBV"), "jobs/TREN.gpkg");
    EXPECT_EQ(default_output("a.b/TREN"), "a.b/TREN.gpkg");
    TempDir dir;
    // An unknown datum or option exits with 2, while --help exits with 0 and prints to standard
    // output.
    EXPECT_EQ(run_program(bin("vexo2gpkg"), {"--datum", "WGS84"}, dir.path).status, 2);
    EXPECT_EQ(run_program(bin("vexo2gpkg"), {"--nope"}, dir.path).status, 2);
    Result help = run_program(bin("vexo2gpkg"), {"--help"}, dir.path);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("ETRS89 (default"), std::string::npos);
}

}  // namespace
}  // namespace v2g::test
