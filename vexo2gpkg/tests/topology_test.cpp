// topology_test.cpp - hand-made jobs, one per problem a receiving office rejects.
#include <gtest/gtest.h>

#include "vexo2gpkg/tests/gpkg_fixture.h"

namespace v2g::test {
namespace {

// A 40 m x 20 m block at 100 m, 100 m from the sheet's corner.
constexpr std::int32_t kX = kOx + 10000, kY = kOy + 10000, kW = 4000, kH = 2000;

std::vector<Elem> labelled_block() {
    return {block_outline(kX, kY, kW, kH), text("145101", kX + 500, kY + 1500, "12345", 300),
            text("145201", kX + 1000, kY + 1500, "01", 200)};
}

struct Case {
    const char* name;
    std::vector<Elem> extra;  ///< added to the labelled block
    std::map<std::string, int> expected;
    long manzanas, parcelas;
};

TEST(GpkgTopology, EachProblemKindGivesExactlyItsFeature) {
    const std::int32_t xm = kX + kW / 2, ym = kY + kH / 2;
    const std::vector<Case> cases = {
        {"labelled block", {}, {}, 1, 1},
        // A parcel line splits the block; the new parcel has no label.
        {"missing label", {line("111201", {xm, kY, 0, xm, kY + kH, 0})}, {{"sin_rotulo", 1}}, 1, 2},
        {"two labels", {text("145201", kX + 3000, kY + 500, "02", 200)}, {{"rotulos_repetidos", 1}}, 1, 1},
        {"label outside", {text("145201", kX - 1000, kY - 1000, "03", 200)}, {{"rotulo_fuera", 1}}, 1, 1},
        // A parcel line from the bottom edge that ends inside the block.
        {"unclosed boundary", {line("111201", {xm, kY, 0, xm, ym, 0})}, {{"extremo_suelto", 1}}, 1, 1},
        // Two parcel lines across the block that cross without a vertex: four
        // parcels, each labelled.
        {"crossing",
         {line("111201", {xm, kY, 0, xm, kY + kH, 0}), line("111201", {kX, ym, 0, kX + kW, ym, 0}),
          text("145201", kX + 500, kY + 500, "02", 200), text("145201", kX + 3000, kY + 500, "03", 200),
          text("145201", kX + 3000, kY + 1500, "04", 200)},
         {{"cruce_sin_vertice", 1}},
         1,
         4},
        // The same with the crossing point a vertex of both lines: no problem.
        {"shared vertex",
         {line("111201", {xm, kY, 0, xm, ym, 0, xm, kY + kH, 0}), line("111201", {kX, ym, 0, xm, ym, 0, kX + kW, ym, 0}),
          text("145201", kX + 500, kY + 500, "02", 200), text("145201", kX + 3000, kY + 500, "03", 200),
          text("145201", kX + 3000, kY + 1500, "04", 200)},
         {},
         1,
         4},
        // Coordinates at the ends of the 32-bit range cross exactly once.
        {"extreme coordinates",
         {line("111201", {-2000000000, -2000000000, 0, 2000000000, 2000000000, 0}),
          line("111201", {-2000000000, 2000000000, 0, 2000000000, -2000000000, 0})},
         {{"cruce_sin_vertice", 1}, {"extremo_suelto", 4}},
         1,
         1},
        // A line closed on itself has no loose end; a line ending on another does not cross it.
        {"closed detached line", {line("111201", {kX + 100, kY + 100, 0, kX + 300, kY + 100, 0, kX + 100, kY + 300, 0, kX + 100, kY + 100, 0}),
                                  text("145201", kX + 150, kY + 150, "05", 50)}, {}, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::vector<Elem> elems = labelled_block();
        elems.insert(elems.end(), c.extra.begin(), c.extra.end());
        one_sheet_job(dir, elems);
        Summary s;
        ASSERT_EQ(convert(dir, s), RunResult::Written);
        Gpkg g(dir.file("TREN.gpkg"));
        EXPECT_EQ(g.problems(), c.expected);
        EXPECT_EQ(g.count("manzanas"), c.manzanas);
        EXPECT_EQ(g.count("parcelas"), c.parcelas);
    }
}

TEST(GpkgTopology, ProblemsArePlacedWhereTheyAre) {
    TempDir dir;
    const std::int32_t xm = kX + kW / 2, ym = kY + kH / 2;
    std::vector<Elem> elems = labelled_block();
    elems.push_back(line("111201", {xm, kY, 0, xm, ym, 0}));                       // loose end at (xm, ym)
    elems.push_back(line("111201", {kX + 500, kY - 500, 0, kX + 500, kY + 500, 0}));  // crosses the bottom edge
    elems.push_back(text("145201", kX - 1000, kY - 1000, "03", 200));
    one_sheet_job(dir, elems);
    Summary s;
    ASSERT_EQ(convert(dir, s), RunResult::Written);
    Gpkg g(dir.file("TREN.gpkg"));
    std::multimap<std::string, std::pair<double, double>> at;
    for (auto& f : g.features("topologia")) {
        auto* p = f->GetGeometryRef()->toPoint();
        at.emplace(f->GetFieldAsString("tipo"), std::make_pair(p->getX(), p->getY()));
        EXPECT_STRNE(f->GetFieldAsString("mensaje"), "");
        EXPECT_STREQ(f->GetFieldAsString("hoja"), "SVK1234N");
    }
    auto has = [&](const char* tipo, double x, double y) {
        auto [a, b] = at.equal_range(tipo);
        for (auto it = a; it != b; ++it)
            if (std::abs(it->second.first - x) < 1e-6 && std::abs(it->second.second - y) < 1e-6) return true;
        return false;
    };
    EXPECT_TRUE(has("extremo_suelto", xm * 0.01, ym * 0.01));
    // Both ends of the crossing line are loose too (one inside, one outside).
    EXPECT_TRUE(has("extremo_suelto", (kX + 500) * 0.01, (kY - 500) * 0.01));
    EXPECT_TRUE(has("cruce_sin_vertice", (kX + 500) * 0.01, kY * 0.01));
    EXPECT_TRUE(has("rotulo_fuera", (kX - 1000) * 0.01, (kY - 1000) * 0.01));
    EXPECT_EQ(s.problems[1 + 1 + 1 + 1], 1);  // cruce_sin_vertice
}

TEST(GpkgTopology, PolygonCrossingTheSheetEdge) {
    TempDir dir;
    // The block straddles the sheet's east edge (origin + 1000 m).
    std::int32_t x = kOx + 100000 - 2000;
    one_sheet_job(dir, {block_outline(x, kY, kW, kH), text("145101", x + 500, kY + 1500, "12345", 300),
                        text("145201", x + 1000, kY + 1000, "01", 200)});
    Summary s;
    ASSERT_EQ(convert(dir, s), RunResult::Written);
    Gpkg g(dir.file("TREN.gpkg"));
    // One per polygon: the block and its parcel.
    EXPECT_EQ(g.problems(), (std::map<std::string, int>{{"fuera_de_hoja", 2}}));
}

TEST(GpkgTopology, PolygonsCarryTheirLabels) {
    TempDir dir;
    const std::int32_t xm = kX + kW / 2;
    std::vector<Elem> elems = labelled_block();
    elems.push_back(line("111201", {xm, kY, 0, xm, kY + kH, 0}));
    elems.push_back(text("145201", kX + 3000, kY + 500, "02", 200));
    one_sheet_job(dir, elems);
    Summary s;
    ASSERT_EQ(convert(dir, s), RunResult::Written);
    Gpkg g(dir.file("TREN.gpkg"));
    std::map<std::string, double> area;
    for (auto& f : g.features("parcelas")) {
        EXPECT_EQ(f->GetFieldAsInteger("rotulos"), 1);
        area[f->GetFieldAsString("texto")] = f->GetFieldAsDouble("area");
    }
    EXPECT_EQ(area, (std::map<std::string, double>{{"01", 400.0}, {"02", 400.0}}));
    auto blocks = g.features("manzanas");
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_STREQ(blocks[0]->GetFieldAsString("texto"), "12345");
    EXPECT_EQ(blocks[0]->GetFieldAsInteger64("orden_rotulo"), 2);
    EXPECT_DOUBLE_EQ(blocks[0]->GetFieldAsDouble("area"), 800.0);
}

TEST(GpkgTopology, RuralPolygonsAndParcels) {
    TempDir dir;
    const std::int32_t xm = kX + kW / 2;
    one_sheet_job(dir, {line("115101", {kX, kY, 0, kX + kW, kY, 0, kX + kW, kY + kH, 0, kX, kY + kH, 0, kX, kY, 0}),
                        line("115201", {xm, kY, 0, xm, kY + kH, 0}), text("125101", kX + 100, kY + 1800, "45", 300),
                        text("125201", kX + 500, kY + 500, "7", 200), text("125201", kX + 3000, kY + 500, "8", 200)},
                  'R');
    Summary s;
    ASSERT_EQ(convert(dir, s), RunResult::Written);
    Gpkg g(dir.file("TREN.gpkg"));
    EXPECT_EQ(g.count("poligonos"), 1);
    EXPECT_EQ(g.count("parcelas_rusticas"), 2);
    EXPECT_EQ(g.count("manzanas"), 0);
    EXPECT_EQ(g.problems(), (std::map<std::string, int>{}));
}

}  // namespace
}  // namespace v2g::test
