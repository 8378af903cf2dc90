// Tests of the segments import: polylines, references, arcs and circles, sheets and limits.
#include <gtest/gtest.h>

#include <cmath>

#include "quiran/tests/quiran_fixtures.h"

using namespace cad;
using namespace cad::test;

namespace {

// Used for the step limits, the azimuth wrap and the circle loop bound below.
constexpr double kPi = 3.14159267;

// Wraps the segment records in a 'T' header and one sheet, 30SVK1234N, whose counts are 0. The
// tests then read that sheet's elements from SVK1234N.T.
std::string segments_file(const std::vector<std::string>& body, char modalidad = 'U') {
    std::string s = exchange_header('T', 0, modalidad) + sheet_record("30SVK1234N", 0);
    for (const auto& r : body) s += r;
    return s;
}

// The angle whose chord stays within 0.1 of the arc, from r(1 - cos(step/2)) = 0.1. For r = 1000,
// acos(0.9999) is about 0.01414, so the step is 0.0283. Below r = 0.05 the acos argument falls
// under -1 and the result is NaN.
double step_of(double r) { return 2 * std::acos(1 - 0.1 / r); }

// Angle from the +y axis turning toward +x, in [0, 2kPi). Around (0,0), the point (1000,0) gives
// pi/2 and (0,-1000) gives pi. A point on the centre gives 0, while a point straight above it
// gives 1e-8 instead of 0.
double azimuth(double cx, double cy, double x, double y) {
    double dx = x - cx, dy = y - cy;
    if (dx == 0 && dy == 0) return 0;
    double t = std::atan2(dx, dy);
    if (t == 0) t = 0.00000001;
    if (t < 0) t += 2 * kPi;
    return t;
}

// Consecutive repeated points are not written.
std::vector<std::int32_t> without_repeats(const std::vector<std::int32_t>& xyz) {
    // Needs at least one triple. Each triple is compared only with the last one kept, so a point
    // met again later, such as a circle's closing point, stays.
    std::vector<std::int32_t> out(xyz.begin(), xyz.begin() + 3);
    for (std::size_t i = 3; i + 2 < xyz.size(); i += 3)
        if (!std::equal(xyz.begin() + i, xyz.begin() + i + 3, out.end() - 3)) out.insert(out.end(), xyz.begin() + i, xyz.begin() + i + 3);
    return out;
}

// The circle from azimuth 0 clockwise, closed with its first point.
std::vector<std::int32_t> circle(double cx, double cy, std::int32_t cz, double r) {
    // Clamping to between 0.01 and 0.1 of kPi gives a full turn of between 200 and 20 steps. For r
    // = 1000, 0.0283 is raised to about 0.0314, giving 200 points.
    double step = std::min(std::max(step_of(r), 0.01 * kPi), 0.1 * kPi);
    // std::max and std::min both pass a NaN first argument through, so a radius under 0.05 needs
    // this explicit fallback.
    if (std::isnan(step_of(r))) step = 0.01 * kPi;
    std::vector<std::int32_t> xyz;
    // x uses sin and y uses cos, so point 0 lies straight above the centre and the next one turns
    // toward +x. The casts cut toward zero.
    for (int i = 0; i * step < 2 * kPi; ++i)
        xyz.insert(xyz.end(), {static_cast<std::int32_t>(cx + r * std::sin(i * step)),
                               static_cast<std::int32_t>(cy + r * std::cos(i * step)), cz});
    // On small radii such as r = 1, truncation can make neighbouring points equal, and
    // without_repeats then drops them.
    xyz.insert(xyz.end(), {xyz[0], xyz[1], xyz[2]});
    return without_repeats(xyz);
}

// The arc from p through q to r around a known centre.
std::vector<std::int32_t> arc(double cx, double cy, const Point& p, const Point& q, const Point& r) {
    double radius = std::hypot(p.x - cx, p.y - cy);
    double a1 = azimuth(cx, cy, p.x, p.y), a2 = azimuth(cx, cy, q.x, q.y), a3 = azimuth(cx, cy, r.x, r.y);
    // The arc first runs from a1 to a3 through the azimuths between them. It turns the other way
    // when q does not lie strictly between the ends.
    int s = a1 > a3 ? -1 : 1;
    double lo = std::min(a1, a3), hi = std::max(a1, a3);
    if (!(lo < a2 && a2 < hi)) s = -s;
    // For p (5000,8000), q (4000,7000), r (5000,6000) around (5000,7000): a1 = 1e-8, a2 is about
    // 3pi/2 and a3 is about pi. q is outside that range, so s = -1 and the sweep is a1 - a3 +
    // 2kPi, about pi, passing the -x side.
    double sweep = s == 1 ? a3 - a1 : a1 - a3;
    if (sweep < 0) sweep += 2 * kPi;
    // One point per step_of(radius), with 12 to 200 points in all. For the north-east-south arc of
    // radius 1000, pi / 0.0283 is about 111.07, so n = 111.
    int n = std::clamp(static_cast<int>(std::fabs(sweep / step_of(radius))), 12, 200);
    std::vector<std::int32_t> xyz = {p.x, p.y, p.z};
    // The ends are copied from p and r. Only the n - 2 inner points are computed, with z spread
    // evenly between the two end heights.
    for (int i = 1; i < n - 1; ++i) {
        double t = a1 + i * s * sweep / (n - 1);
        xyz.insert(xyz.end(), {static_cast<std::int32_t>(cx + radius * std::sin(t)),
                               static_cast<std::int32_t>(cy + radius * std::cos(t)),
                               static_cast<std::int32_t>(p.z + i * static_cast<double>(r.z - p.z) / (n - 1))});
    }
    xyz.insert(xyz.end(), {r.x, r.y, r.z});
    return without_repeats(xyz);
}

const std::string kLine = "030102";

}  // namespace

TEST(QuiranSegments, Geometry) {
    Point n{0, 1000, 0}, e{1000, 0, 0}, s{0, -1000, 0};
    Point a{5000, 8000, 100}, b{4000, 7000, 150}, c{5000, 6000, 200};
    // The cases show several rules. A y of 0 ends the reading of its coordinate record. A head
    // declaring 0 points discards the coordinates after it. Collinear arc or circle points are
    // kept as a plain polyline. Records after the three points defining an arc are ignored.
    struct Case {
        const char* name;
        std::vector<std::string> body;
        std::vector<Elem> written;
        std::string log = "";
    } cases[] = {
        {"polyline with more points than declared",
         {segment_head(kLine, 5), coordinates({1, 1, 0, 2, 2, 0, 3, 3, 0}), coordinates({4, 4, 0, 5, 5, 0, 6, 6, 0})},
         {line_elem(kLine, {1, 1, 0, 2, 2, 0, 3, 3, 0, 4, 4, 0, 5, 5, 0, 6, 6, 0})},
         "COD=030102 11 NP=5  np=6 error en contador de puntos\n"},
        {"a point with y 0 ends its record",
         {segment_head(kLine, 4), coordinates({1, 1, 0, 2, 2, 0, 3, 3, 0}), coordinates({4, 4, 4, 5, 0, 5, 6, 6, 6})},
         {line_elem(kLine, {1, 1, 0, 2, 2, 0, 3, 3, 0, 4, 4, 4})}},
        {"blank primitive is a polyline", {segment_head(kLine, 2, "  ", 500), coordinates({1, 1, 0, 2, 2, 0})},
         {line_elem(kLine, {1, 1, 0, 2, 2, 0})}},
        {"primitive 4 is a polyline", {segment_head(kLine, 2, "04"), coordinates({1, 1, 0, 2, 2, 0})},
         {line_elem(kLine, {1, 1, 0, 2, 2, 0})}},
        {"head declaring 0 points", {segment_head(kLine, 0), coordinates({1, 1, 0, 2, 2, 0}), segment_head(kLine, 1),
                                     coordinates({7, 7, 7})},
         {line_elem(kLine, {7, 7, 7})}},
        {"circle by centre and radius", {segment_head(kLine, 0, "03", 1000), coordinates({0, 0, 50})},
         {line_elem(kLine, circle(0, 0, 50, 1000))}},
        {"circle through three points", {segment_head(kLine, 0, "02"), coordinates({a.x, a.y, 10, 6000, 7000, 20, c.x, c.y, 30})},
         {line_elem(kLine, circle(5000, 7000, 10, 1000))}},
        {"small circle", {segment_head(kLine, 0, "03", 1), coordinates({100, 100, 0})},
         {line_elem(kLine, circle(100, 100, 0, 1))}},
        {"arc clockwise", {segment_head(kLine, 0, "01"), coordinates({0, 1000, 0, 1000, 0, 0, 0, -1000, 0})},
         {line_elem(kLine, arc(0, 0, n, e, s))}},
        {"arc counter-clockwise with heights", {segment_head(kLine, 0, "01"), coordinates({a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z})},
         {line_elem(kLine, arc(5000, 7000, a, b, c))}},
        {"arc on one line", {segment_head(kLine, 0, "01"), coordinates({1, 1, 1, 2, 2, 2, 3, 3, 3})},
         {line_elem(kLine, {1, 1, 1, 2, 2, 2, 3, 3, 3})}},
        {"circle through points on one line", {segment_head(kLine, 0, "02"), coordinates({1, 1, 1, 2, 2, 2, 3, 3, 3})},
         {line_elem(kLine, {1, 1, 1, 2, 2, 2, 3, 3, 3})}},
        {"the record defining an arc adds nothing more",
         {segment_head(kLine, 0, "01"), coordinates({1, 1, 1, 2, 2, 2, 3, 3, 3}), coordinates({9, 9, 9}),
          segment_head(kLine, 1), coordinates({8, 8, 8})},
         {line_elem(kLine, {1, 1, 1, 2, 2, 2, 3, 3, 3}), line_elem(kLine, {8, 8, 8})}},
        {"file ends after a head", {segment_head(kLine, 4)}, {}, "COD=030102 00 NP=4  np=0 error en contador de puntos\n"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Job job(segments_file(k.body));
        Outcome o = run_import(job);
        EXPECT_EQ(o.end, RunEnd::Completed);
        EXPECT_EQ(masked_elements(job.dir.read("SVK1234N.T")), element_file(k.written));
        // The log's first line is the 80-character header, so the newline found from index 81 ends
        // the sheet line. What follows holds only the element diagnostics.
        EXPECT_EQ(o.log.substr(o.log.find('\n', 81) + 1), k.log);
        EXPECT_TRUE(o.messages.empty());
    }
    // The named counts: 200 points and the closing one; an arc of 111 points.
    EXPECT_EQ(circle(0, 0, 50, 1000).size(), 201u * 3);
    // Index 1 is the first point's y: cos 0 puts that point at the top, at y = 1000.
    EXPECT_EQ(circle(0, 0, 50, 1000)[1], 1000);
    EXPECT_EQ(arc(0, 0, n, e, s).size(), 111u * 3);
    EXPECT_GT(step_of(5), 0.1 * kPi);  // small circles keep 20 steps
}

TEST(QuiranSegments, References) {
    // The first head's record number 7 becomes a reference with an empty code, while the second
    // head's record 0 adds none. Each continuation adds its own code and number, and one with
    // record 0 still counts.
    Job job(segments_file({segment_head(kLine, 2, "00", 0, 7), continuation("030202", 12), continuation("030302", 0),
                           coordinates({1, 1, 0, 2, 2, 0}), segment_head(kLine, 2), continuation("060102", 5),
                           coordinates({3, 3, 0, 4, 4, 0})}));
    run_import(job);
    EXPECT_EQ(masked_elements(job.dir.read("SVK1234N.T")),
              element_file({line_elem(kLine, {1, 1, 0, 2, 2, 0}, {{1, 7, ""}, {1, 12, "030202"}, {1, 0, "030302"}}),
                            line_elem(kLine, {3, 3, 0, 4, 4, 0}, {{1, 5, "060102"}})}));
}

TEST(QuiranSegments, SheetsAndListing) {
    // In 'U' each sheet gets its own file, named from the sheet name without its first two
    // characters. In 'R' both names shorten to 30SVK123, and both sheets use the file 123.T.
    for (char modalidad : {'U', 'R'}) {
        SCOPED_TRACE(modalidad);
        std::string file = exchange_header('T', 3, modalidad) + sheet_record("30SVK1234N", 2) + segment_head(kLine, 1) +
                           coordinates({1, 1, 0}) + segment_head(kLine, 1) + coordinates({2, 2, 0}) +
                           sheet_record("30SVK1235N", 1) + segment_head(kLine, 1) + coordinates({3, 3, 0});
        Job job(file);
        Outcome o = run_import(job);
        EXPECT_EQ(o.end, RunEnd::Completed);
        std::string first = modalidad == 'U' ? "SVK1234N.T" : "123.T", second = modalidad == 'U' ? "SVK1235N.T" : "123.T";
        std::string plano1 = modalidad == 'U' ? "30SVK1234N" : "30SVK123", plano2 = modalidad == 'U' ? "30SVK1235N" : "30SVK123";
        std::vector<std::string> want = {"PLANO=" + plano1 + "  Numero elementos=2      ", "   Elementos leidos=2      \n",
                                         "PLANO=" + plano2 + "  Numero elementos=1      "};
        if (modalidad == 'R') want.push_back("El PLANO 123.T ya existe se SOBRESCRIBE");
        want.push_back("Elementos leidos=1      ");
        // The first eight infos are skipped. After them, each sheet shows its name and count, and
        // the 'R' run adds the overwrite notice before the second count.
        ASSERT_GE(o.infos.size(), want.size() + 8);
        EXPECT_EQ(std::vector<std::string>(o.infos.begin() + 8, o.infos.end()), want);
        if (modalidad == 'U') {
            EXPECT_EQ(masked_elements(job.dir.read(first)),
                      element_file({line_elem(kLine, {1, 1, 0}), line_elem(kLine, {2, 2, 0})}));
            EXPECT_EQ(masked_elements(job.dir.read(second)), element_file({line_elem(kLine, {3, 3, 0})}));
            EXPECT_TRUE(o.messages.empty());
        } else {
            // Both rustica sheets name 123.T: the second asks before replacing the first.
            EXPECT_EQ(o.messages, std::vector<std::string>{"El PLANO 123.T ya existe se SOBRESCRIBE\nCONTINUAR ?"});
            EXPECT_EQ(masked_elements(job.dir.read(second)), element_file({line_elem(kLine, {3, 3, 0})}));
        }
        // The log holds the header and the two sheet records, the second at byte 480 after six
        // 80-character records. Every count matches, so nothing else is logged.
        EXPECT_EQ(o.log, file.substr(0, 80) + "\n" + file.substr(80, 80) + "\n" + file.substr(480, 80) + "\n");
    }
}

TEST(QuiranSegments, UnsupportedPrimitiveEndsTheRun) {
    // Primitive 07 stops the run after the first element of the sheet has already been read.
    Job job(segments_file({segment_head(kLine, 1), coordinates({1, 1, 0}), segment_head(kLine, 3, "07"),
                           coordinates({1, 1, 0, 2, 2, 0, 3, 3, 0}), segment_head(kLine, 1), coordinates({5, 5, 0})}));
    Outcome o = run_import(job);
    EXPECT_EQ(o.end, RunEnd::EndedEarly);
    EXPECT_EQ(o.messages, std::vector<std::string>{"Primitiva ge\xA2metrica 7\n"});
    // The sheet the bad record cut is not replaced.
    EXPECT_FALSE(job.dir.exists("SVK1234N.T"));
}

TEST(QuiranSegments, ElementsBeyondTheBuffersAreCut) {
    // The head declares 9999 points and is followed by 23334 coordinate records holding 70002
    // points, of which only the first 65535 are written. The second element has 300 references,
    // its head's plus 299 continuations, and keeps 255.
    std::vector<std::string> body = {segment_head(kLine, 9999)};
    std::vector<std::int32_t> kept;
    // i runs 1, 4, ..., 70000, and each record holds the points i, i + 1 and i + 2.
    for (int i = 1; i <= 70002; i += 3) {
        body.push_back(coordinates({i, i, 0, i + 1, i + 1, 0, i + 2, i + 2, 0}));
        for (int k = 0; k < 3; ++k)
            if (kept.size() < 65535u * 3) kept.insert(kept.end(), {i + k, i + k, 0});
    }
    std::vector<std::string> refs_body = {segment_head("030202", 2, "00", 0, 1)};
    std::vector<Ref> refs = {{1, 1, ""}};
    for (int i = 2; i <= 300; ++i) {
        refs_body.push_back(continuation("030302", i));
        if (refs.size() < 255) refs.push_back({1, i, "030302"});
    }
    refs_body.push_back(coordinates({1, 1, 0, 2, 2, 0}));
    body.insert(body.end(), refs_body.begin(), refs_body.end());
    Job job(segments_file(body));
    Outcome o = run_import(job);
    EXPECT_EQ(o.end, RunEnd::Completed);
    EXPECT_EQ(masked_elements(job.dir.read("SVK1234N.T")),
              element_file({line_elem(kLine, kept), line_elem("030202", {1, 1, 0, 2, 2, 0}, refs)}));
    // The point cap is logged first, then the count check with np at the capped 65535. The
    // reference element's two points match its head, so only its reference cap is logged.
    EXPECT_EQ(o.log.substr(o.log.find('\n', 81) + 1),
              "COD=030102 elemento 1 de SVK1234N.T con mas de 65535 puntos, se escriben los 65535 primeros\n"
              "COD=030102 11 NP=9999  np=65535 error en contador de puntos\n"
              "COD=030202 elemento 2 de SVK1234N.T con mas de 255 referencias, se escriben las 255 primeras\n");
}
