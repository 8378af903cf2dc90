// topology.cpp - polygons from boundary lines (GEOS through OGR), labels
// joined to them, loose ends and crossings found on integer coordinates.
#include "vexo2gpkg/topology.h"

#include <ogr_geometry.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <utility>

namespace v2g {

// Rows are indexed by PolygonKind, so their order must follow the enum, and label_kind returns the
// row index. Each row pairs a layer name and a message name with the label code (group, subgroup,
// class) that names polygons of that kind. For example, a label coded 14/52/1 names a parcel.
const PolygonKindInfo kPolygonKindInfo[kPolygonKinds] = {
    {"manzanas", "Manzana", 14, 51, 1},
    {"parcelas", "Parcela", 14, 52, 1},
    {"poligonos", "Pol\xC3\xADgono", 12, 51, 1},
    {"parcelas_rusticas", "Parcela r\xC3\xBAstica", 12, 52, 1},
};

// Indexed by ProblemType, so the order must match that enum.
const char* const kProblemTypeName[kProblemTypes] = {"sin_rotulo",        "rotulos_repetidos", "rotulo_fuera",
                                                     "extremo_suelto",    "cruce_sin_vertice", "fuera_de_hoja"};

// The boundary roles of line codes, by group and subgroup: block lines close
// blocks and parcels, parcel lines parcels; the rural polygon and rural
// parcel lines likewise.
namespace {
// kinds is a bit mask with bit k set for each PolygonKind k that a line of this code closes.
struct BoundaryRole {
    int group, subgroup;
    unsigned kinds;
};
// With kManzana = 0 and kParcela = 1, code 11/11 gets mask 1 | 2 = 3.
constexpr BoundaryRole kBoundaryRoles[] = {
    {11, 11, 1u << kManzana | 1u << kParcela},
    {11, 12, 1u << kParcela},
    {11, 51, 1u << kPoligono | 1u << kParcelaRustica},
    {11, 52, 1u << kParcelaRustica},
};
}  // namespace

// Linear search of the table in which the first matching row wins. A code that is not listed
// returns 0, meaning the line bounds no kind.
unsigned boundary_kinds(int group, int subgroup) {
    for (const BoundaryRole& r : kBoundaryRoles)
        if (r.group == group && r.subgroup == subgroup) return r.kinds;
    return 0;
}

// Returns the first kind whose label code matches all three numbers exactly.
int label_kind(int group, int subgroup, int cls) {
    for (int k = 0; k < kPolygonKinds; ++k) {
        const PolygonKindInfo& i = kPolygonKindInfo[k];
        if (i.label_group == group && i.label_subgroup == subgroup && i.label_class == cls) return k;
    }
    return -1;
}

namespace {

// Sign of the turn a -> b -> c; exact for any 32-bit coordinates.
std::int64_t orient(const XY& a, const XY& b, const XY& c) {
    // Coordinate differences need up to 33 bits and their products up to 66, so the cross product
    // is taken in 128 bits. The result is reduced to -1, 0 or 1, which keeps later products of two
    // orientations within 64 bits.
    __int128 v = static_cast<__int128>(std::int64_t(b.x) - a.x) * (std::int64_t(c.y) - a.y) -
                 static_cast<__int128>(std::int64_t(b.y) - a.y) * (std::int64_t(c.x) - a.x);
    return (v > 0) - (v < 0);
}

// Collinear and within the segment's box, endpoints included. For a degenerate segment with a ==
// b, only p == a passes.
bool on_segment(const XY& p, const XY& a, const XY& b) {
    return orient(a, b, p) == 0 && std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) &&
           std::min(a.y, b.y) <= p.y && p.y <= std::max(a.y, b.y);
}
bool same(const XY& a, const XY& b) { return a.x == b.x && a.y == b.y; }

struct Box {
    std::int32_t x0, y0, x1, y1;
    // Closed intervals, so boxes that only touch at an edge or corner still overlap.
    bool overlaps(const Box& o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
    bool holds(const XY& p) const { return x0 <= p.x && p.x <= x1 && y0 <= p.y && p.y <= y1; }
};
Box box_of(const XY& a, const XY& b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// A uniform grid over the lines' envelopes, so that each query looks at the
// lines near it only.
struct Grid {
    // The origin is the lower-left corner of all boxes. Cells are square with side `cell`, and
    // there are n of them per side.
    std::int64_t x0 = 0, y0 = 0, cell = 1;
    int n = 1;
    std::vector<std::vector<int>> cells;
    std::vector<int> big;  ///< lines over many cells, visited by every query
    void build(const std::vector<Box>& boxes) {
        // With no boxes, cells stays empty and every visit returns at once.
        if (boxes.empty()) return;
        Box all = boxes[0];
        for (const Box& b : boxes) {
            all.x0 = std::min(all.x0, b.x0), all.y0 = std::min(all.y0, b.y0);
            all.x1 = std::max(all.x1, b.x1), all.y1 = std::max(all.y1, b.y1);
        }
        x0 = all.x0, y0 = all.y0;
        // About one cell per line, clamped to 1..256 per side. For example, 10000 lines give n =
        // 100.
        n = std::clamp(static_cast<int>(std::sqrt(double(boxes.size()))), 1, 256);
        std::int64_t span = std::max<std::int64_t>(std::int64_t(all.x1) - all.x0, std::int64_t(all.y1) - all.y0);
        // The +1 keeps cell at least 1 and makes n * cell exceed the span, so the far edge maps to
        // cell n-1. For example, span 1000 with n = 10 gives cell 101, and offset 1000 maps to
        // cell 9.
        cell = span / n + 1;
        cells.assign(static_cast<std::size_t>(n) * n, {});
        for (int i = 0; i < static_cast<int>(boxes.size()); ++i) {
            int cx0, cy0, cx1, cy1;
            range(boxes[i], cx0, cy0, cx1, cy1);
            // A box covering more than 64 cells is not copied into each cell; it is kept in big
            // and handed to every query instead.
            if (std::int64_t(cx1 - cx0 + 1) * (cy1 - cy0 + 1) > 64) {
                big.push_back(i);
                continue;
            }
            for (int cy = cy0; cy <= cy1; ++cy)
                for (int cx = cx0; cx <= cx1; ++cx) cells[static_cast<std::size_t>(cy) * n + cx].push_back(i);
        }
    }
    // Clamping maps coordinates outside the grid's envelope to the border cells, so a query box
    // beyond the lines still finds the nearby cells.
    int at(std::int64_t v, std::int64_t origin) const {
        return static_cast<int>(std::clamp<std::int64_t>((v - origin) / cell, 0, n - 1));
    }
    void range(const Box& b, int& cx0, int& cy0, int& cx1, int& cy1) const {
        cx0 = at(b.x0, x0), cy0 = at(b.y0, y0), cx1 = at(b.x1, x0), cy1 = at(b.y1, y0);
    }
    // Calls f(i) once for every line whose cells meet the box.
    template <class F>
    void visit(const Box& b, std::vector<int>& stamp, int mark, F&& f) const {
        // The mark must differ from every earlier mark used with the same stamp vector, so that a
        // line stored in several cells is passed to f only once per query. Cell granularity lets
        // lines whose boxes miss the query through, so callers filter on the boxes themselves.
        if (cells.empty()) return;
        int cx0, cy0, cx1, cy1;
        range(b, cx0, cy0, cx1, cy1);
        for (int i : big) {
            if (stamp[i] == mark) continue;
            stamp[i] = mark;
            f(i);
        }
        for (int cy = cy0; cy <= cy1; ++cy)
            for (int cx = cx0; cx <= cx1; ++cx)
                for (int i : cells[static_cast<std::size_t>(cy) * n + cx]) {
                    if (stamp[i] == mark) continue;
                    stamp[i] = mark;
                    f(i);
                }
    }
};

std::string orden_text(long orden) { return std::to_string(orden); }

// Loose ends: an end of an open line that lies on no other boundary line.
void find_loose_ends(const std::vector<BoundaryLine>& lines, const std::vector<Box>& boxes, const Grid& grid,
                     const std::function<void(const Problem&)>& problem) {
    std::vector<int> stamp(lines.size(), -1);
    int mark = 0;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const auto& pts = lines[l].pts;
        // Lines with fewer than two points, and closed lines whose first and last points coincide,
        // have no loose ends.
        if (pts.size() < 2 || same(pts.front(), pts.back())) continue;
        for (const XY& end : {pts.front(), pts.back()}) {
            bool met = false;
            // mark++ gives each end its own query mark.
            grid.visit(Box{end.x, end.y, end.x, end.y}, stamp, mark++, [&](int m) {
                // The line's own index is skipped, so an end that touches only its own line counts
                // as loose. The box test cheaply rejects lines that cannot contain the point.
                if (met || m == static_cast<int>(l) || !boxes[m].holds(end)) return;
                const auto& q = lines[m].pts;
                // The end may touch the other line anywhere along a segment, including at its
                // vertices.
                for (std::size_t i = 0; i + 1 < q.size() && !met; ++i) met = on_segment(end, q[i], q[i + 1]);
                // A one-point line has no segment, so it is matched by equality instead.
                if (q.size() == 1) met = same(end, q[0]);
            });
            // Coordinates are centimetres, and the problem wants metres. For example, 123456
            // becomes 1234.56.
            if (!met)
                problem({kExtremoSuelto, end.x * 0.01, end.y * 0.01,
                         "L\xC3\xADnea de l\xC3\xADmite " + std::string(lines[l].code) + " (orden " +
                             orden_text(lines[l].orden) + ") con un extremo que no toca otra l\xC3\xADnea"});
        }
    }
}

// Crossings: two boundary lines whose interiors cross at a point that is not
// a vertex of both. A line that ends on another (a T) does not cross it.
void find_crossings(const std::vector<BoundaryLine>& lines, const std::vector<Box>& boxes, const Grid& grid,
                    const std::function<void(const Problem&)>& problem) {
    std::vector<int> stamp(lines.size(), -1);
    // Crossing points are keyed at a hundredth of a centimetre. A point found through several
    // segment pairs, or from both lines by vertex_cross, is reported once.
    std::set<std::pair<long long, long long>> seen;
    auto report = [&](double x, double y, const BoundaryLine& a, const BoundaryLine& b) {
        if (!seen.insert({std::llround(x * 100), std::llround(y * 100)}).second) return;
        problem({kCruceSinVertice, x * 0.01, y * 0.01,
                 "Las l\xC3\xADneas de l\xC3\xADmite de orden " + orden_text(a.orden) + " y " + orden_text(b.orden) +
                     " se cruzan sin v\xC3\xA9rtice com\xC3\xBAn"});
    };
    // A vertex of `a` (not an end) strictly inside a segment of `b`, with
    // `a` passing from one side of that segment to the other.
    auto vertex_cross = [&](const BoundaryLine& a, const BoundaryLine& b) {
        const auto& p = a.pts;
        const auto& q = b.pts;
        // Only interior vertices of `a` are tried, so its ends, the T case, are never reported. A
        // vertex that coincides with an end of b's segment is skipped as well.
        for (std::size_t i = 1; i + 1 < p.size(); ++i) {
            for (std::size_t j = 0; j + 1 < q.size(); ++j) {
                if (!on_segment(p[i], q[j], q[j + 1]) || same(p[i], q[j]) || same(p[i], q[j + 1])) continue;
                // The neighbours must lie strictly on opposite sides. A touch that returns to the
                // same side, or that runs along the segment, is not reported.
                if (orient(q[j], q[j + 1], p[i - 1]) * orient(q[j], q[j + 1], p[i + 1]) < 0)
                    report(p[i].x, p[i].y, a, b);
            }
        }
    };
    for (std::size_t l = 0; l < lines.size(); ++l) {
        // Using l as the mark is unique per outer line. Skipping m <= l examines each pair of
        // lines once.
        grid.visit(boxes[l], stamp, static_cast<int>(l), [&](int m) {
            if (m <= static_cast<int>(l) || !boxes[m].overlaps(boxes[l])) return;
            const auto& p = lines[l].pts;
            const auto& q = lines[m].pts;
            for (std::size_t i = 0; i + 1 < p.size(); ++i) {
                Box bi = box_of(p[i], p[i + 1]);
                if (!bi.overlaps(boxes[m])) continue;
                for (std::size_t j = 0; j + 1 < q.size(); ++j) {
                    if (!bi.overlaps(box_of(q[j], q[j + 1]))) continue;
                    std::int64_t o1 = orient(p[i], p[i + 1], q[j]), o2 = orient(p[i], p[i + 1], q[j + 1]);
                    std::int64_t o3 = orient(q[j], q[j + 1], p[i]), o4 = orient(q[j], q[j + 1], p[i + 1]);
                    // Only proper crossings pass, where all four orientations are non-zero and of
                    // opposite signs. Touching ends and collinear overlaps are left to
                    // vertex_cross.
                    if (o1 * o2 >= 0 || o3 * o4 >= 0) continue;
                    // Proper crossing: the point lies inside both segments.
                    double ax = p[i].x, ay = p[i].y, dx = double(p[i + 1].x) - ax, dy = double(p[i + 1].y) - ay;
                    double ex = double(q[j + 1].x) - q[j].x, ey = double(q[j + 1].y) - q[j].y;
                    double den = dx * ey - dy * ex;
                    // den is non-zero because a proper crossing cannot be parallel. For p
                    // (0,0)-(10,0) and q (4,-5)-(4,5): den = 10*10 - 0 = 100 and t = (4*10 -
                    // (-5)*0)/100 = 0.4, giving the point (4,0).
                    double t = ((q[j].x - ax) * ey - (q[j].y - ay) * ex) / den;
                    report(ax + t * dx, ay + t * dy, lines[l], lines[m]);
                }
            }
            // vertex_cross is run in both directions because either line may carry the vertex.
            vertex_cross(lines[l], lines[m]);
            vertex_cross(lines[m], lines[l]);
        });
    }
}

bool point_in_polygon(const OGRPolygon& poly, const OGRPoint& pt) {
    const OGRLinearRing* shell = poly.getExteriorRing();
    // The point must be inside the exterior ring and outside every hole.
    if (!shell || !shell->isPointInRing(&pt)) return false;
    for (int i = 0; i < poly.getNumInteriorRings(); ++i)
        if (poly.getInteriorRing(i)->isPointInRing(&pt)) return false;
    return true;
}

void scale_ring(OGRLinearRing& r) {
    // Converts the ring's coordinates from centimetres to metres in place.
    for (int k = 0; k < r.getNumPoints(); ++k) r.setPoint(k, r.getX(k) * 0.01, r.getY(k) * 0.01);
}
void scale_to_metres(OGRPolygon& p) {
    if (p.getExteriorRing()) scale_ring(*p.getExteriorRing());
    for (int i = 0; i < p.getNumInteriorRings(); ++i) scale_ring(*p.getInteriorRing(i));
}

std::string label_list(const std::vector<const Label*>& labels) {
    std::string s;
    for (const Label* l : labels) {
        if (!s.empty()) s += ", ";
        s += l->text;
    }
    return s;
}

// The point where segments ab and cd cross, computed from the segments in
// one fixed order so that both segments get the very same point.
void crossing_point(XY a, XY b, XY c, XY d, double& x, double& y) {
    // The order is lexicographic on x, then y. Each segment's ends are ordered, then the two
    // segments are ordered. crossing_point(a,b,c,d) and crossing_point(c,d,a,b) therefore do
    // identical floating-point steps, so both lines are cut at exactly the same point and their
    // edges share endpoints.
    auto less = [](XY p, XY q) { return p.x < q.x || (p.x == q.x && p.y < q.y); };
    if (less(b, a)) std::swap(a, b);
    if (less(d, c)) std::swap(c, d);
    if (less(c, a) || (same(a, c) && less(d, b))) std::swap(a, c), std::swap(b, d);
    double ax = a.x, ay = a.y, dx = double(b.x) - ax, dy = double(b.y) - ay;
    double ex = double(d.x) - c.x, ey = double(d.y) - c.y;
    // The caller passes only proper crossings, so the denominator is non-zero.
    double t = ((c.x - ax) * ey - (c.y - ay) * ex) / (dx * ey - dy * ex);
    x = ax + t * dx;
    y = ay + t * dy;
}

// The lines cut into edges wherever another line touches or crosses them,
// each edge once: the noded input that polygonizing needs.
void node_lines(const std::vector<const BoundaryLine*>& lines, OGRMultiLineString& out) {
    std::vector<Box> boxes;
    for (const BoundaryLine* b : lines) {
        // Callers pass lines with at least two points, so pts[0] exists.
        Box bx{b->pts[0].x, b->pts[0].y, b->pts[0].x, b->pts[0].y};
        for (const XY& p : b->pts) {
            bx.x0 = std::min(bx.x0, p.x), bx.y0 = std::min(bx.y0, p.y);
            bx.x1 = std::max(bx.x1, p.x), bx.y1 = std::max(bx.y1, p.y);
        }
        boxes.push_back(bx);
    }
    Grid grid;
    grid.build(boxes);
    std::vector<int> stamp(lines.size(), -1);
    int mark = 0;
    struct Cut {
        double t, x, y;
    };
    std::vector<Cut> cuts;
    std::set<std::array<double, 4>> seen;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const auto& p = lines[l]->pts;
        for (std::size_t i = 0; i + 1 < p.size(); ++i) {
            const XY a = p[i], b = p[i + 1];
            // Zero-length segments are skipped, which also keeps len2 above zero for param.
            if (same(a, b)) continue;
            const double len2 = double(b.x - a.x) * (b.x - a.x) + double(b.y - a.y) * (b.y - a.y);
            // The projection of (x, y) onto the segment as a fraction of its length, used only to
            // order the cuts from a to b.
            auto param = [&](double x, double y) { return ((x - a.x) * (b.x - a.x) + (y - a.y) * (b.y - a.y)) / len2; };
            cuts.clear();
            Box sb = box_of(a, b);
            grid.visit(sb, stamp, mark++, [&](int m) {
                if (!boxes[m].overlaps(sb)) return;
                const auto& q = lines[m]->pts;
                for (std::size_t j = 0; j + 1 < q.size(); ++j) {
                    // A segment never cuts itself. Neighbouring segments of the same line share
                    // only ends, and those are excluded below.
                    if (m == static_cast<int>(l) && j == i) continue;
                    const XY c = q[j], d = q[j + 1];
                    if (!sb.overlaps(box_of(c, d))) continue;
                    for (const XY& e : {c, d})
                        if (on_segment(e, a, b) && !same(e, a) && !same(e, b)) cuts.push_back({param(e.x, e.y), double(e.x), double(e.y)});
                    if (orient(a, b, c) * orient(a, b, d) < 0 && orient(c, d, a) * orient(c, d, b) < 0) {
                        double x, y;
                        crossing_point(a, b, c, d, x, y);
                        cuts.push_back({param(x, y), x, y});
                    }
                }
            });
            // The same point may be cut twice, for example a shared vertex and a crossing. edge
            // skips the resulting zero-length step.
            std::sort(cuts.begin(), cuts.end(), [](const Cut& u, const Cut& v) { return u.t < v.t; });
            double px = a.x, py = a.y;
            auto edge = [&](double x, double y) {
                if (x == px && y == py) return;
                // The endpoints are stored in a fixed order, so an edge met as A-B on one line and
                // B-A on another gets the same key.
                std::array<double, 4> k = (px < x || (px == x && py < y)) ? std::array<double, 4>{px, py, x, y}
                                                                          : std::array<double, 4>{x, y, px, py};
                if (seen.insert(k).second) {
                    // addGeometryDirectly hands ownership of the new line string to out.
                    auto* ls = new OGRLineString;
                    ls->setNumPoints(2, FALSE);
                    ls->setPoint(0, k[0], k[1]);
                    ls->setPoint(1, k[2], k[3]);
                    out.addGeometryDirectly(ls);
                }
                px = x, py = y;
            };
            for (const Cut& c : cuts) edge(c.x, c.y);
            edge(b.x, b.y);
        }
    }
}

// Builds the polygons of one kind (in centimetres, scaled to metres at the end).
void build_kind(const SheetTopology& sheet, int kind, const std::function<void(BuiltPolygon&)>& out,
                const std::function<void(const Problem&)>& problem) {
    const PolygonKindInfo& info = kPolygonKindInfo[kind];
    std::vector<const BoundaryLine*> kind_lines;
    for (const BoundaryLine& b : sheet.lines)
        if ((b.kinds & (1u << kind)) && b.pts.size() >= 2) kind_lines.push_back(&b);
    std::vector<const Label*> labels;
    for (const Label& l : sheet.labels)
        if (l.kind == kind) labels.push_back(&l);
    if (kind_lines.empty() && labels.empty()) return;

    std::vector<BuiltPolygon> polys;
    if (!kind_lines.empty()) {
        OGRMultiLineString edges;
        node_lines(kind_lines, edges);
        // Polygonize runs only on non-empty input. The faces stay owned by `faces` and are freed
        // at scope end, so each kept polygon is cloned.
        std::unique_ptr<OGRGeometry> faces(edges.IsEmpty() ? nullptr : edges.Polygonize());
        if (auto* coll = faces ? dynamic_cast<OGRGeometryCollection*>(faces.get()) : nullptr) {
            for (int i = 0; i < coll->getNumGeometries(); ++i) {
                auto* p = dynamic_cast<OGRPolygon*>(coll->getGeometryRef(i));
                if (!p || p->IsEmpty()) continue;
                BuiltPolygon bp;
                bp.kind = kind;
                bp.polygon.reset(p->clone());
                polys.push_back(std::move(bp));
            }
        }
    }
    // Envelopes are computed once so that most label-polygon pairs are rejected without a ring
    // test. Labels and polygons are both still in centimetres here.
    std::vector<OGREnvelope> env(polys.size());
    for (std::size_t i = 0; i < polys.size(); ++i) polys[i].polygon->getEnvelope(&env[i]);
    // The search does not stop at the first hit, so a label is joined to every polygon that
    // contains it. A label in none of them is reported as outside.
    for (const Label* l : labels) {
        OGRPoint pt(l->at.x, l->at.y);
        bool inside = false;
        for (std::size_t i = 0; i < polys.size(); ++i) {
            if (l->at.x < env[i].MinX || l->at.x > env[i].MaxX || l->at.y < env[i].MinY || l->at.y > env[i].MaxY)
                continue;
            if (!point_in_polygon(*polys[i].polygon, pt)) continue;
            polys[i].labels.push_back(l);
            inside = true;
        }
        if (!inside)
            problem({kRotuloFuera, l->at.x * 0.01, l->at.y * 0.01,
                     "R\xC3\xB3tulo de " + std::string(info.name) + " \"" + l->text + "\" (orden " +
                         orden_text(l->orden) + ") fuera de todo recinto de su clase"});
    }
    for (std::size_t i = 0; i < polys.size(); ++i) {
        BuiltPolygon& bp = polys[i];
        // Exactly one label is expected. The problem is placed at a point on the surface, or at
        // the first shell vertex if OGR cannot compute one.
        if (bp.labels.size() != 1) {
            OGRPoint inner;
            if (bp.polygon->PointOnSurface(&inner) != OGRERR_NONE) bp.polygon->getExteriorRing()->getPoint(0, &inner);
            if (bp.labels.empty())
                problem({kSinRotulo, inner.getX() * 0.01, inner.getY() * 0.01, std::string(info.name) + " sin r\xC3\xB3tulo"});
            else
                problem({kRotulosRepetidos, inner.getX() * 0.01, inner.getY() * 0.01,
                         std::string(info.name) + " con " + std::to_string(bp.labels.size()) + " r\xC3\xB3tulos: " +
                             label_list(bp.labels)});
        }
        // The window and the ring are both in centimetres. Only the exterior ring is checked, and
        // the break reports a polygon once, at its first vertex outside.
        if (sheet.has_window) {
            const OGRLinearRing* ring = bp.polygon->getExteriorRing();
            for (int k = 0; k < ring->getNumPoints(); ++k) {
                double x = ring->getX(k), y = ring->getY(k);
                if (x < sheet.wx0 || x > sheet.wx1 || y < sheet.wy0 || y > sheet.wy1) {
                    problem({kFueraDeHoja, x * 0.01, y * 0.01, std::string(info.name) + " que sale de la hoja"});
                    break;
                }
            }
        }
        // Scaling comes after every check, because the checks compare against centimetre values.
        // The callback gets a non-const reference, and its labels point into sheet.labels.
        scale_to_metres(*bp.polygon);
        out(bp);
    }
}

}  // namespace

bool build_sheet_topology(const SheetTopology& sheet, const std::function<void(BuiltPolygon&)>& polygon,
                          const std::function<void(const Problem&)>& problem) {
    // Polygonize needs GEOS. Without it, no problem is reported and no polygon is built.
    if (!OGRGeometryFactory::haveGEOS()) return false;
    std::vector<Box> boxes;
    boxes.reserve(sheet.lines.size());
    for (const BoundaryLine& b : sheet.lines) {
        if (b.pts.empty()) {
            boxes.push_back(Box{1, 1, 0, 0});  // overlaps nothing
            continue;
        }
        Box bx{b.pts[0].x, b.pts[0].y, b.pts[0].x, b.pts[0].y};
        for (const XY& p : b.pts) {
            bx.x0 = std::min(bx.x0, p.x), bx.y0 = std::min(bx.y0, p.y);
            bx.x1 = std::max(bx.x1, p.x), bx.y1 = std::max(bx.y1, p.y);
        }
        boxes.push_back(bx);
    }
    Grid grid;
    grid.build(boxes);
    // Loose ends and crossings are checked across all boundary lines regardless of kind. The
    // polygons are then built kind by kind in enum order.
    find_loose_ends(sheet.lines, boxes, grid, problem);
    find_crossings(sheet.lines, boxes, grid, problem);
    for (int k = 0; k < kPolygonKinds; ++k) build_kind(sheet, k, polygon, problem);
    return true;
}

}  // namespace v2g
