// gpkg2vexo.cpp - the run: the sheets of the GeoPackage, then one pass over
// every element feature sorted by sheet and position, each sheet written to a
// file beside its element file; all of them renamed into place at the end
// only when no feature was refused.
#include "gpkg2vexo/gpkg2vexo.h"

#include <fcntl.h>
#include <unistd.h>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "gpkg2vexo/adapter.h"
#include "gpkg2vexo/firma.h"

namespace g2v {

namespace {

// Capa indexes layers, keys, f_hoja, f_orden and kCapaName. It is also the `capa` number that
// union_sql puts in each row, so the order of the names here must match the enum.
enum Capa { kLineas, kPuntos, kTextos, kOtros, kCapas };
const char* const kCapaName[kCapas] = {"lineas", "puntos", "textos", "otros"};

// Bytes of text per point slot, the same as the 12 bytes of one point. A text of n bytes takes n /
// kSlot + 2 points; for example 25 bytes take 25 / 12 + 2 = 4 points.
constexpr int kSlot = 12;

// One element file. load_sheets fills it and sorts the sheets by hoja; the pass then sets started,
// news_done and any and adds to the counts.
struct Sheet {
    std::string hoja;  ///< element-file name without ".bin" (UTF-8, as stored)
    std::string target, temp;
    // finish_sheet compares this with `originals` to count deletions.
    long elementos = -1;  ///< elements the file had; -1 unknown
    // True only when the hojas geometry's envelope converts to centimetres. A sheet without a
    // window holds no point.
    bool window = false;
    std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  ///< centimetres, bounds included
    // Filled by place_new; write_news empties it once it has been written.
    std::vector<std::pair<int, GIntBig>> news;    ///< new features placed here (layer, fid)
    bool started = false, news_done = false, any = false;
    // kept: untouched features written as they were; rebuilt: checked features written again;
    // added: new features. originals counts the kept and rebuilt features that had a position in
    // the file.
    long kept = 0, rebuilt = 0, added = 0, originals = 0;
};

// Used for `out`, so that every exit path closes the current sheet's file.
struct FileCloser {
    void operator()(std::FILE* f) const noexcept {
        if (f) std::fclose(f);
    }
};

struct Point3 {
    std::int32_t x, y, z;
};
// One entry of the `referencias` field after parsing; rebuild and original_bytes both write from
// it.
struct Reference {
    std::int16_t table;
    std::int32_t record;
    std::string code;  ///< code page 850, at most 6 characters
};

// State of one run.
struct Run {
    // Pointers to the caller's options and summary. run_gpkg2vexo sets them before anything else
    // runs.
    const Options* o = nullptr;
    std::FILE* err = nullptr;
    Summary* summary = nullptr;
    GDALDatasetUniquePtr ds;
    // Set by open_layers, which fails the run unless all four layers are present.
    OGRLayer* layers[kCapas] = {};
    FirmaFields keys[kCapas];
    int f_hoja[kCapas] = {}, f_orden[kCapas] = {};
    // Indices in the otros layer; they stay -1 until open_layers reaches it.
    int f_bytes = -1, f_cortado = -1;
    CodesPtr codes;
    bool codes_loaded = false;
    WriterPtr writer;
    std::vector<Sheet> sheets;
    bool any_window = false;
    // Only one sheet's file is open at a time; start_sheet opens it and finish_sheet closes it.
    std::unique_ptr<std::FILE, FileCloser> out;  ///< the current sheet's file
    // Once set, the pass stops, and run_gpkg2vexo returns Failed without moving any file.
    bool failed = false;
    // Buffers reused for every feature.
    std::vector<Point3> pts;
    std::vector<Reference> refs;
    std::string code, text, bytes, what;
    // Closes the open file first and then removes every temporary file left. move_into_place
    // clears `temp` for each sheet it moves, so files already in place are not touched.
    ~Run() {
        out.reset();
        for (const Sheet& s : sheets)
            if (!s.temp.empty()) ::unlink(s.temp.c_str());
    }
};

// A message on a line of its own (the progress line cleared first).
void say(Run& run, const std::string& text) {
    // "\r\033[K" returns the cursor to the start of the line and clears it, so the message does
    // not land on the progress text.
    std::fprintf(run.err, "%sgpkg2vexo: %s\n", run.o->progress ? "\r\033[K" : "", text.c_str());
}

// One refused feature: layer, feature id and what to fix.
void refuse(Run& run, int capa, GIntBig fid, const std::string& what) {
    // Every refusal is counted. Any count above zero makes the run return Refused and leaves every
    // element file as it was.
    ++run.summary->refusals;
    say(run, std::string("capa ") + kCapaName[capa] + ", elemento " + std::to_string(fid) + ": " + what);
}

// --- Fields --------------------------------------------------------------

const char* str_field(const OGRFeature& f, int i) {
    // Gives "" both for a missing field index and for a null field, so callers cannot tell the two
    // apart.
    return i >= 0 && f.IsFieldSetAndNotNull(i) ? f.GetFieldAsString(i) : "";
}

// Converts metres to whole centimetres, rounded; for example 12.344 m becomes 1234. The result is
// false for NaN, infinity or values outside int32.
bool cm(double metres, std::int32_t& out) {
    double v = std::round(metres * 100.0);
    if (!std::isfinite(v) || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

// Parses "table:record:code;..." into run.refs; false with the bad entry in `bad`.
bool parse_refs(Run& run, std::string_view s, std::string& bad) {
    // Each call starts from an empty run.refs. On failure, the entries parsed before the bad one
    // stay in the buffer.
    run.refs.clear();
    // An empty string means no references. For example "3:-7:AB;12:40:" gives two references, the
    // second with an empty code. A trailing ';' leaves an empty last item, which has no colon and
    // so fails.
    if (s.empty()) return true;
    std::size_t at = 0;
    for (;;) {
        std::size_t end = s.find(';', at);
        std::string_view item = s.substr(at, end == std::string_view::npos ? s.npos : end - at);
        std::size_t c1 = item.find(':'), c2 = c1 == item.npos ? item.npos : item.find(':', c1 + 1);
        auto number = [](std::string_view t, long long lo, long long hi, long long& v) {
            // At most 12 characters, so v stays far inside long long. Only a leading '-' is
            // accepted; a '+' or a space fails.
            if (t.empty() || t.size() > 12) return false;
            std::size_t i = t[0] == '-' ? 1 : 0;
            if (i == t.size()) return false;
            v = 0;
            for (; i < t.size(); ++i) {
                if (t[i] < '0' || t[i] > '9') return false;
                v = v * 10 + (t[i] - '0');
            }
            if (t[0] == '-') v = -v;
            return v >= lo && v <= hi;
        };
        long long table = 0, record = 0;
        std::string code;
        // An item needs two colons; everything after the second colon is the code, further colons
        // included.
        if (c2 == item.npos || !number(item.substr(0, c1), INT16_MIN, INT16_MAX, table) ||
            !number(item.substr(c1 + 1, c2 - c1 - 1), INT32_MIN, INT32_MAX, record) ||
            !utf8_to_cp850(item.substr(c2 + 1), code) || code.size() > 6 || code.find('\0') != code.npos) {
            bad = std::string(item);
            return false;
        }
        run.refs.push_back({static_cast<std::int16_t>(table), static_cast<std::int32_t>(record), std::move(code)});
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return true;
}

// Counts entries from the separators without parsing them, so the limit of 255 can be checked
// before a long list is parsed. "a;b" counts as 2, and "" counts as 0.
long ref_count(std::string_view s) { return s.empty() ? 0 : static_cast<long>(std::count(s.begin(), s.end(), ';')) + 1; }

// A geometry kind as the messages name it.
const char* geometry_name(OGRwkbGeometryType t) {
    switch (t) {
    case wkbPoint: return "un punto";
    case wkbLineString: return "una l\xC3\xAD" "nea";
    case wkbPolygon: return "un pol\xC3\xAD" "gono";
    case wkbMultiPoint: return "varios puntos";
    case wkbMultiLineString: return "varias l\xC3\xAD" "neas";
    case wkbMultiPolygon: return "varios pol\xC3\xAD" "gonos";
    default: return "una geometr\xC3\xAD" "a de otra clase";
    }
}

// The points of a feature's geometry into run.pts. Empty `why` when they are
// of the layer's kind and fit; otherwise what to fix.
void geometry_points(Run& run, int capa, const OGRFeature& f, std::string& why) {
    // On return, an empty `why` means run.pts holds every point of the geometry, in centimetres.
    run.pts.clear();
    why.clear();
    const OGRGeometry* g = f.GetGeometryRef();
    if (!g || g->IsEmpty()) {
        why = "no tiene geometr\xC3\xAD" "a: dib\xC3\xBAjela o borre el elemento";
        return;
    }
    OGRwkbGeometryType t = wkbFlatten(g->getGeometryType());
    // A multi-line of exactly one part is taken as its single line; two or more parts are refused
    // as the wrong kind.
    if (capa == kLineas && t == wkbMultiLineString && g->toMultiLineString()->getNumGeometries() == 1) {
        g = g->toMultiLineString()->getGeometryRef(0);
        t = wkbLineString;
    }
    // The lineas layer wants a line; every other layer passed here wants a single point.
    const OGRwkbGeometryType want = capa == kLineas ? wkbLineString : wkbPoint;
    if (t != want) {
        why = std::string("es ") + geometry_name(t) + " y en la capa " + kCapaName[capa] + " va " + geometry_name(want) +
              ": c\xC3\xA1mbielo o p\xC3\xB3ngalo en su capa";
        return;
    }
    auto add = [&](double x, double y, double z) {
        Point3 p{};
        if (!cm(x, p.x) || !cm(y, p.y) || !cm(z, p.z)) return false;
        run.pts.push_back(p);
        return true;
    };
    bool ok = true;
    if (t == wkbPoint) {
        const OGRPoint* p = g->toPoint();
        ok = add(p->getX(), p->getY(), p->getZ());
    } else {
        const OGRLineString* l = g->toLineString();
        int n = l->getNumPoints();
        // Checked before reserve, so an oversized line allocates nothing.
        if (n > kReaderPoints) {
            why = "tiene " + std::to_string(n) + " puntos y un lector admite " + std::to_string(kReaderPoints) +
                  ": div\xC3\xAD" "dala en varias l\xC3\xAD" "neas";
            return;
        }
        run.pts.reserve(static_cast<std::size_t>(n));
        // Stops at the first coordinate that cm rejects; `ok` false then gives the range message.
        for (int i = 0; i < n && ok; ++i) ok = add(l->getX(i), l->getY(i), l->getZ(i));
    }
    if (!ok) why = "tiene coordenadas fuera del rango de un archivo de elementos: corr\xC3\xAD" "jalas";
}

bool inside(const Sheet& s, const Point3& p) { return s.window && p.x >= s.x0 && p.x <= s.x1 && p.y >= s.y0 && p.y <= s.y1; }

// The sheet whose window holds the first point, else any point; -1: none.
int sheet_holding(const Run& run) {
    // The first point decides when it can: for a line that starts in sheet A and crosses into B, A
    // is chosen. Only when the first point lies in no window does any later point decide. Sheets
    // are sorted by name, so the first name wins a tie.
    if (run.pts.empty()) return -1;
    for (std::size_t i = 0; i < run.sheets.size(); ++i)
        if (inside(run.sheets[i], run.pts.front())) return static_cast<int>(i);
    for (std::size_t i = 0; i < run.sheets.size(); ++i)
        for (const Point3& p : run.pts)
            if (inside(run.sheets[i], p)) return static_cast<int>(i);
    return -1;
}

// Wraps s in the quotation marks the messages use.
std::string quoted(std::string_view s) { return "\xC2\xAB" + std::string(s) + "\xC2\xBB"; }

// Checks an edited or new element feature and leaves in the run's buffers
// what the writer needs; false (each problem said) when it must be refused.
bool check_element(Run& run, int capa, OGRFeature& f, GIntBig fid) {
    // Every check runs even after one fails, so the user sees all of a feature's problems in one
    // run. `no` reports each one and clears `ok`.
    const FirmaFields& k = run.keys[capa];
    bool ok = true;
    auto no = [&](const std::string& what) {
        refuse(run, capa, fid, what);
        ok = false;
    };
    std::string_view codigo = str_field(f, k.codigo);
    // Conversion comes first, then length and NUL, then the lookup, which uses the converted code
    // page 850 code in run.code.
    if (!utf8_to_cp850(codigo, run.code))
        no("el c\xC3\xB3" "digo " + quoted(codigo) + " tiene caracteres que la p\xC3\xA1gina de c\xC3\xB3" "digos 850 no tiene: c\xC3\xA1mbielo");
    else if (run.code.size() > 6 || run.code.find('\0') != std::string::npos)
        no("el c\xC3\xB3" "digo " + quoted(codigo) + " tiene m\xC3\xA1s de 6 caracteres: ponga un c\xC3\xB3" "digo de CATASTRO.TAB");
    else if (!code_valid(*run.codes, run.code))
        no("el c\xC3\xB3" "digo " + quoted(codigo) + " no est\xC3\xA1 en la tabla de c\xC3\xB3" "digos" +
           (run.codes_loaded ? " CATASTRO.TAB" : " (la lista de siempre: no hay CATASTRO.TAB)") + ": ponga un c\xC3\xB3" "digo de la tabla");
    std::string_view referencias = str_field(f, k.referencias);
    std::string bad;
    // Counting first keeps a list of more than 255 entries from being parsed at all.
    if (long n = ref_count(referencias); n > kMaxRefs)
        no("tiene " + std::to_string(n) + " referencias y un elemento admite " + std::to_string(kMaxRefs) + ": qu\xC3\xADtele las que sobran");
    else if (!parse_refs(run, referencias, bad))
        no("la referencia " + quoted(bad) +
           " est\xC3\xA1 mal escrita: cada una es tabla:registro:c\xC3\xB3" "digo (c\xC3\xB3" "digo de 6 caracteres como mucho, puede ir vac\xC3\xAD" "o), separadas por ';'");
    std::string why;
    geometry_points(run, capa, f, why);
    if (!why.empty()) no(why);
    if (capa == kTextos) {
        std::string_view texto = str_field(f, k.texto);
        if (!utf8_to_cp850(texto, run.text))
            no("el texto " + quoted(texto) + " tiene caracteres que la p\xC3\xA1gina de c\xC3\xB3" "digos 850 no tiene: c\xC3\xA1mbielos");
        else if (run.text.find('\0') != std::string::npos)
            no("el texto tiene un car\xC3\xA1" "cter nulo: qu\xC3\xADtelo");
        else if (static_cast<long>(run.text.size() / kSlot + 2) > kReaderPoints)
            no("el texto tiene " + std::to_string(run.text.size()) + " caracteres, m\xC3\xA1s de los que un lector admite: ac\xC3\xB3rtelo");
        std::int32_t h = 0;
        // Height is required; a missing angle is allowed and text_words then takes 0.
        if (k.altura < 0 || !f.IsFieldSetAndNotNull(k.altura))
            no("el texto no tiene altura: p\xC3\xB3ngala en metros (campo altura)");
        else if (!cm(f.GetFieldAsDouble(k.altura), h))
            no("la altura del texto no es un n\xC3\xBAmero de metros v\xC3\xA1lido: corr\xC3\xAD" "jala");
        if (k.angulo >= 0 && f.IsFieldSetAndNotNull(k.angulo) && !std::isfinite(f.GetFieldAsDouble(k.angulo)))
            no("el \xC3\xA1ngulo del texto no es un n\xC3\xBAmero: corr\xC3\xAD" "jalo (grados desde el este)");
    }
    // The position is checked only when the geometry itself was usable and at least one sheet has
    // a window. With no windows at all, any position passes.
    if (why.empty() && run.any_window && sheet_holding(run) < 0)
        no("est\xC3\xA1 fuera de todas las hojas: mu\xC3\xA9valo dentro de una hoja o b\xC3\xB3rrelo");
    return ok;
}

// Height in centimetres and angle in hundredths of a degree, 0 to 35999.
void text_words(Run& run, OGRFeature& f, std::int32_t& height, std::int32_t& angle) {
    // Relies on check_element having accepted the height, which is why cm's result is not tested
    // here.
    const FirmaFields& k = run.keys[kTextos];
    cm(f.GetFieldAsDouble(k.altura), height);
    // The angle goes to hundredths, then into the range 0 to 35999. For example -90.5 degrees
    // gives -9050, then fmod gives -9050, and adding 36000 gives 26950.
    double a = k.angulo >= 0 && f.IsFieldSetAndNotNull(k.angulo) ? std::fmod(std::round(f.GetFieldAsDouble(k.angulo) * 100.0), 36000.0) : 0.0;
    if (a < 0) a += 36000.0;
    angle = static_cast<std::int32_t>(a) % 36000;
}

// Writes a checked feature by the writer's rules; true when it wrote an element.
bool rebuild(Run& run, int capa, OGRFeature& f) {
    // The file position before and after the put tells whether the writer appended anything,
    // because it drops collapsed lines and empty texts silently.
    std::FILE* out = run.out.get();
    long before = std::ftell(out);
    Writer& w = *run.writer;
    writer_begin(w, out, run.code);
    // The result is ignored: check_element has already limited the list to 255 entries.
    for (const Reference& r : run.refs) writer_reference(w, r.table, r.record, r.code);
    for (std::size_t i = 0; i < run.pts.size(); ++i) writer_point(w, static_cast<long>(i), run.pts[i].x, run.pts[i].y, run.pts[i].z);
    if (capa == kTextos) {
        std::int32_t height = 0, angle = 0;
        text_words(run, f, height, angle);
        writer_put_text(w, run.text, height, angle);
    } else {
        writer_put_line(w, static_cast<long>(run.pts.size()));
    }
    return std::ftell(out) != before;
}

// Little-endian whatever the host's byte order: the lowest byte goes first.
void put_le32(std::string& s, std::int32_t v) {
    auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(u >> (8 * i)));
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The bytes of an untouched element: its raw bytes when vexo2gpkg kept them,
// else laid out again from the fields exactly as they were read.
bool original_bytes(Run& run, int capa, OGRFeature& f) {
    // The `crudo` hex pairs may use upper or lower case. An odd length or a non-hex digit gives
    // false, and feature() then checks and rebuilds the element instead.
    const FirmaFields& k = run.keys[capa];
    std::string& b = run.bytes;
    b.clear();
    if (std::string_view crudo = str_field(f, k.crudo); !crudo.empty()) {
        if (crudo.size() % 2) return false;
        for (std::size_t i = 0; i < crudo.size(); i += 2) {
            int hi = hex_digit(crudo[i]), lo = hex_digit(crudo[i + 1]);
            if (hi < 0 || lo < 0) return false;
            b.push_back(static_cast<char>(hi * 16 + lo));
        }
        return true;
    }
    std::string bad, why;
    // Without raw bytes, the element is laid out from its fields. The layout is 'T' or 'C', '=',
    // the code padded to 7 bytes, the reference count byte, the point count in 16 bits, nine
    // 32-bit extent words, the points, and then the references.
    if (!utf8_to_cp850(str_field(f, k.codigo), run.code) || run.code.size() > 6) return false;
    if (!parse_refs(run, str_field(f, k.referencias), bad) || run.refs.size() > static_cast<std::size_t>(kMaxRefs)) return false;
    geometry_points(run, capa, f, why);
    if (!why.empty()) return false;
    std::int32_t ext[9];
    const char* e = str_field(f, k.extension);
    // Reads nine integers one after another. strtoll skips the space before each one, and any text
    // after the ninth is ignored. Fewer numbers or a value outside int32 gives false.
    for (int i = 0; i < 9; ++i) {
        char* end = nullptr;
        errno = 0;
        long long v = std::strtoll(e, &end, 10);
        if (end == e || errno || v < INT32_MIN || v > INT32_MAX) return false;
        ext[i] = static_cast<std::int32_t>(v);
        e = end;
    }
    long points = static_cast<long>(run.pts.size());
    if (capa == kTextos) {
        if (!utf8_to_cp850(str_field(f, k.texto), run.text)) return false;
        // A text element's first slot is its insertion point; the text fills the remaining points
        // - 1 slots. For example 25 bytes take 4 points, so 36 bytes follow the point: the text
        // and 11 NULs.
        points = static_cast<long>(run.text.size() / kSlot + 2);
    }
    // The point count is stored in two bytes.
    if (points > 65535) return false;
    b.push_back(capa == kTextos ? 'T' : 'C');
    b.push_back('=');
    b.append(run.code);
    // The code has at most 6 bytes, so at least one NUL always follows it.
    b.append(7 - run.code.size(), '\0');
    // One byte holds the reference count; the kMaxRefs check above keeps it below 256.
    b.push_back(static_cast<char>(run.refs.size()));
    b.push_back(static_cast<char>(points & 0xFF));
    b.push_back(static_cast<char>(points >> 8));
    for (std::int32_t v : ext) put_le32(b, v);
    auto point = [&](const Point3& p) {
        put_le32(b, p.x);
        put_le32(b, p.y);
        put_le32(b, p.z);
    };
    if (capa == kTextos) {
        point(run.pts.front());
        b.append(run.text);
        b.append(static_cast<std::size_t>(points - 1) * kSlot - run.text.size(), '\0');
    } else {
        for (const Point3& p : run.pts) point(p);
    }
    for (const Reference& r : run.refs) {
        auto t = static_cast<std::uint16_t>(r.table);
        b.push_back(static_cast<char>(t & 0xFF));
        b.push_back(static_cast<char>(t >> 8));
        put_le32(b, r.record);
        b.append(r.code);
        // A reference's code fills exactly 6 bytes, with no terminator when it is 6 characters
        // long.
        b.append(6 - r.code.size(), '\0');
    }
    return true;
}

// Callers ignore this result; a failed write shows up later through ferror in finish_sheet.
bool write_bytes(Run& run, std::string_view b) {
    return std::fwrite(b.data(), 1, b.size(), run.out.get()) == b.size();
}

// --- Features ------------------------------------------------------------

// One feature of a sheet. A new one (no position, or no sheet) is always
// written by the writer's rules and counted as added.
void feature(Run& run, Sheet& s, int capa, GIntBig fid, bool is_new) {
    // Set even for a feature that is then refused or dropped, so finish_sheet still writes the
    // sheet's file.
    s.any = true;
    std::unique_ptr<OGRFeature> f(run.layers[capa]->GetFeature(fid));
    if (!f) {
        say(run, std::string("no se puede leer el elemento ") + std::to_string(fid) + " de la capa " + kCapaName[capa]);
        run.failed = true;
        return;
    }
    // otros features are copied byte for byte with no check. A missing or empty `bytes` value
    // writes nothing, but the feature is still counted.
    if (capa == kOtros) {
        int n = 0;
        const GByte* p = run.f_bytes >= 0 ? f->GetFieldAsBinary(run.f_bytes, &n) : nullptr;
        if (p && n > 0) write_bytes(run, std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)));
        if (is_new) {
            ++s.added;
        } else {
            ++s.kept;
            ++s.originals;
        }
        return;
    }
    const FirmaFields& k = run.keys[capa];
    if (!is_new) {
        std::string_view stored = str_field(*f, k.firma);
        // A feature counts as untouched only when its stored signature is non-empty, equals the
        // one computed now and its bytes can be recovered. Any other feature is checked and
        // rebuilt like a new one.
        if (!stored.empty() && stored == firma(*f, k) && original_bytes(run, capa, *f)) {
            write_bytes(run, run.bytes);
            ++s.kept;
            ++s.originals;
            return;
        }
    }
    if (!check_element(run, capa, *f, fid)) return;
    if (!rebuild(run, capa, *f)) return;  // collapsed line or empty text: the writer drops it
    if (is_new) {
        ++s.added;
    } else {
        ++s.rebuilt;
        ++s.originals;
    }
}

// The feature id of a row of union_sql (GDAL may take the column as the row's id).
GIntBig row_fid(OGRFeature& row) {
    // Takes the `ident` column when the result has one, else the row's own id.
    int i = row.GetFieldIndex("ident");
    return i >= 0 ? row.GetFieldAsInteger64(i) : row.GetFID();
}

// Column of a row of union_sql by name.
int col(OGRFeature& row, const char* name) { return row.GetFieldIndex(name); }

struct SqlResult {
    GDALDataset* ds = nullptr;
    OGRLayer* layer = nullptr;
    // The SQLite dialect runs UNION ALL across the GeoPackage layers. `layer` is null when the SQL
    // fails, and callers test for it; the destructor gives the result set back.
    SqlResult(GDALDataset* d, const std::string& sql) : ds(d), layer(d->ExecuteSQL(sql.c_str(), nullptr, "SQLITE")) {}
    ~SqlResult() {
        if (layer) ds->ReleaseResultSet(layer);
    }
};

// The element layers as one list of (hoja, orden, capa, id, last); `where`
// selects its rows.
std::string union_sql(Run& run, const std::string& where, const std::string& order) {
    // Each layer's id column appears as `ident`, falling back to "fid" when the layer reports an
    // empty name. `ultimo` is otros' `cortado`, or 0 elsewhere, so ordering by it puts cut
    // elements after everything else in their sheet.
    std::string sql = "SELECT hoja, orden, capa, ident, ultimo FROM (";
    for (int c = 0; c < kCapas; ++c) {
        const char* fid = run.layers[c]->GetFIDColumn();
        if (c) sql += " UNION ALL ";
        sql += std::string("SELECT hoja, orden, ") + std::to_string(c) + " AS capa, \"" + (*fid ? fid : "fid") +
               "\" AS ident, " + (c == kOtros ? "COALESCE(cortado, 0)" : "0") + " AS ultimo FROM \"" + kCapaName[c] + "\"";
    }
    return sql + ") WHERE " + where + " ORDER BY " + order;
}

// Binary search: this needs run.sheets sorted by hoja and free of duplicates, as load_sheets
// leaves them.
int find_sheet(const Run& run, std::string_view hoja) {
    auto it = std::lower_bound(run.sheets.begin(), run.sheets.end(), hoja,
                               [](const Sheet& s, std::string_view h) { return s.hoja < h; });
    return it != run.sheets.end() && it->hoja == hoja ? static_cast<int>(it - run.sheets.begin()) : -1;
}

// New features (no position, or no sheet): each to the sheet it names or
// whose window holds it.
bool place_new(Run& run) {
    // The condition is the complement of sheets_pass's, so each feature is handled either here or
    // there. Rows come by layer and id, which is the order the new features are later written in.
    SqlResult r(run.ds.get(), union_sql(run, "orden IS NULL OR hoja IS NULL OR hoja = ''", "capa, ident"));
    if (!r.layer) return false;
    while (std::unique_ptr<OGRFeature> row{r.layer->GetNextFeature()}) {
        int capa = row->GetFieldAsInteger(col(*row, "capa"));
        GIntBig fid = row_fid(*row);
        int h = col(*row, "hoja");
        std::string hoja = row->IsFieldSetAndNotNull(h) ? row->GetFieldAsString(h) : "";
        if (capa < 0 || capa >= kCapas) continue;
        int at = -1;
        if (!hoja.empty()) {
            at = find_sheet(run, hoja);
            if (at < 0)
                refuse(run, capa, fid, "su hoja " + quoted(hoja) + " no est\xC3\xA1 en la capa hojas: ponga una de sus hojas o d\xC3\xA9jela vac\xC3\xAD" "a");
        } else if (capa == kOtros) {
            refuse(run, capa, fid, "no tiene hoja: ponga la hoja del elemento");
        } else {
            // geometry_points refills run.pts, which sheet_holding then reads.
            std::unique_ptr<OGRFeature> f(run.layers[capa]->GetFeature(fid));
            std::string why;
            if (f) geometry_points(run, capa, *f, why);
            at = f && why.empty() ? sheet_holding(run) : -1;
            // A feature without usable points is refused when it is checked;
            // until then it waits at the end of the first sheet.
            if (at < 0 && f && why.empty())
                refuse(run, capa, fid, "no tiene hoja y est\xC3\xA1 fuera de todas las hojas: mu\xC3\xA9valo dentro de una hoja o b\xC3\xB3rrelo");
            else if (at < 0 && !run.sheets.empty())
                at = 0;
        }
        // The feature is written later by write_news: before the sheet's first cut element, or at
        // the end of the sheet.
        if (at >= 0) run.sheets[static_cast<std::size_t>(at)].news.push_back({capa, fid});
    }
    return true;
}

// --- Sheets --------------------------------------------------------------

bool start_sheet(Run& run, Sheet& s) {
    // Set before the open, so finish_sheet does not try again after a failed open.
    s.started = true;
    if (run.o->progress)
        std::fprintf(run.err, "\r\033[Kgpkg2vexo: hoja %s (%ld de %zu)", s.hoja.c_str(),
                     static_cast<long>(&s - run.sheets.data()) + 1, run.sheets.size());
    // In check mode the sheet goes to an anonymous temporary file that closing discards. `temp`
    // stays empty, so nothing is moved.
    if (run.o->check) {
        run.out.reset(std::tmpfile());
    } else {
        s.target = existing_name(s.hoja + ".bin");
        // The temporary file sits beside the target, named after it and this process's id.
        s.temp = s.target + "." + std::to_string(::getpid()) + ".tmp";
        run.out.reset(std::fopen(s.temp.c_str(), "wb"));
    }
    if (!run.out) {
        say(run, "no se puede crear el archivo " + (s.temp.empty() ? std::string("temporal") : s.temp) + ": " + std::strerror(errno));
        s.temp.clear();
        run.failed = true;
        return false;
    }
    // A 64 KiB buffer for the file; a failed setvbuf keeps the default buffer.
    static_cast<void>(std::setvbuf(run.out.get(), nullptr, _IOFBF, 1 << 16));
    return true;
}

void write_news(Run& run, Sheet& s) {
    // write_news can run at a sheet's first cut element and again in finish_sheet; this flag makes
    // it write only once.
    if (s.news_done) return;
    s.news_done = true;
    for (auto [capa, fid] : s.news) {
        if (run.failed) return;
        feature(run, s, capa, fid, true);
    }
    s.news.clear();
    s.news.shrink_to_fit();
}

void finish_sheet(Run& run, Sheet& s) {
    // A sheet with no positioned features is opened here, so its file holds only its new features,
    // or nothing at all.
    if (!s.started && !start_sheet(run, s)) return;
    write_news(run, s);
    std::FILE* f = run.out.get();
    if (!f) return;
    // Flush, the stream's error flag and, outside check mode, fsync. errno is saved before fclose
    // can change it.
    bool ok = std::fflush(f) == 0 && !std::ferror(f) && (run.o->check || ::fsync(::fileno(f)) == 0);
    int e = errno;
    // release() hands the stream to fclose, so the unique_ptr does not close it a second time. A
    // failed close also makes `ok` false.
    ok = std::fclose(run.out.release()) == 0 && ok;
    if (!ok) {
        say(run, "no se puede escribir el archivo " + s.temp + ": " + std::strerror(e));
        run.failed = true;
    }
    // A sheet whose element file vexo2gpkg could not read, and that got no
    // element since, keeps the file it has (if any).
    if (s.elementos < 0 && !s.any) {
        if (!s.temp.empty()) ::unlink(s.temp.c_str());
        s.temp.clear();
        say(run, "la hoja " + s.hoja + " no se pudo leer al escribir el GeoPackage y no tiene elementos: su archivo queda como estaba");
        return;
    }
    SheetCounts c;
    c.file = s.hoja + ".bin";
    c.kept = s.kept, c.rebuilt = s.rebuilt, c.added = s.added;
    // Features the file had minus those that came back. For example, 120 elements and 117 kept or
    // rebuilt give 3 deleted. An unknown count gives 0.
    c.deleted = s.elementos > s.originals ? s.elementos - s.originals : 0;
    run.summary->sheets.push_back(c);
}

bool load_sheets(Run& run) {
    // The hojas layer must have a `hoja` field; `elementos` and the geometry are optional.
    OGRLayer* l = run.ds->GetLayerByName("hojas");
    int fh = l ? l->GetLayerDefn()->GetFieldIndex("hoja") : -1;
    int fe = l ? l->GetLayerDefn()->GetFieldIndex("elementos") : -1;
    if (fh < 0) {
        say(run, run.o->gpkg + " no es un GeoPackage de vexo2gpkg: falta la capa hojas con su campo hoja");
        return false;
    }
    l->ResetReading();
    while (std::unique_ptr<OGRFeature> f{l->GetNextFeature()}) {
        Sheet s;
        s.hoja = str_field(*f, fh);
        // Refuses names that are empty, contain '/', or are "." or "..", so that every file stays
        // in the current directory.
        if (s.hoja.empty() || s.hoja.find('/') != std::string::npos || s.hoja == "." || s.hoja == "..") {
            say(run, "la hoja " + quoted(s.hoja) + " (capa hojas, elemento " + std::to_string(f->GetFID()) +
                         ") no es un nombre de archivo de elementos: corr\xC3\xAD" "jalo");
            ++run.summary->refusals;
            continue;
        }
        // `elementos` stays -1 when the field is missing or null.
        if (fe >= 0 && f->IsFieldSetAndNotNull(fe)) s.elementos = static_cast<long>(f->GetFieldAsInteger64(fe));
        if (const OGRGeometry* g = f->GetGeometryRef(); g && !g->IsEmpty()) {
            OGREnvelope env;
            g->getEnvelope(&env);
            std::int32_t x0, y0, x1, y1;
            // The window is set only when all four envelope values convert to centimetres.
            if (cm(env.MinX, x0) && cm(env.MinY, y0) && cm(env.MaxX, x1) && cm(env.MaxY, y1)) {
                s.window = true;
                s.x0 = x0, s.y0 = y0, s.x1 = x1, s.y1 = y1;
                run.any_window = true;
            }
        }
        run.sheets.push_back(std::move(s));
    }
    // The stable sort keeps same-named sheets in reading order, so std::unique keeps the first one
    // read. Only the first duplicated name is reported and counted, but every duplicate is
    // removed.
    std::stable_sort(run.sheets.begin(), run.sheets.end(), [](const Sheet& a, const Sheet& b) { return a.hoja < b.hoja; });
    auto dup = std::adjacent_find(run.sheets.begin(), run.sheets.end(), [](const Sheet& a, const Sheet& b) { return a.hoja == b.hoja; });
    if (dup != run.sheets.end()) {
        say(run, "la hoja " + quoted(dup->hoja) + " est\xC3\xA1 dos veces en la capa hojas: borre una");
        ++run.summary->refusals;
        run.sheets.erase(std::unique(run.sheets.begin(), run.sheets.end(), [](const Sheet& a, const Sheet& b) { return a.hoja == b.hoja; }),
                         run.sheets.end());
    }
    return true;
}

// All four layers must exist with `hoja` and `orden`; the element layers also need `firma` and
// `extension`, and otros needs `bytes`. Any gap fails the whole run.
bool open_layers(Run& run) {
    for (int c = 0; c < kCapas; ++c) {
        OGRLayer* l = run.ds->GetLayerByName(kCapaName[c]);
        OGRFeatureDefn* d = l ? l->GetLayerDefn() : nullptr;
        run.layers[c] = l;
        if (d) {
            run.keys[c] = firma_fields(*d);
            run.f_hoja[c] = d->GetFieldIndex("hoja");
            run.f_orden[c] = d->GetFieldIndex("orden");
        }
        bool fields = d && run.f_hoja[c] >= 0 && run.f_orden[c] >= 0 &&
                      (c == kOtros ? d->GetFieldIndex("bytes") >= 0 : run.keys[c].firma >= 0 && run.keys[c].extension >= 0);
        if (!fields) {
            say(run, run.o->gpkg + " no es un GeoPackage de esta versi\xC3\xB3n de vexo2gpkg (falta la capa " + kCapaName[c] +
                         " o uno de sus campos): vuelva a escribirlo con vexo2gpkg");
            return false;
        }
        if (c == kOtros) {
            run.f_bytes = d->GetFieldIndex("bytes");
            run.f_cortado = d->GetFieldIndex("cortado");
        }
    }
    return true;
}

// The element streams of every sheet, in order; then the sheets without any.
void sheets_pass(Run& run) {
    // Rows come sorted by sheet, then cut last, then position. SQLite orders the names bytewise as
    // std::string does, so the single forward walk over run.sheets below meets each sheet in step.
    SqlResult r(run.ds.get(), union_sql(run, "orden IS NOT NULL AND hoja IS NOT NULL AND hoja <> ''", "hoja, ultimo, orden, capa, ident"));
    if (!r.layer) {
        say(run, std::string("no se pueden leer los elementos: ") + CPLGetLastErrorMsg());
        run.failed = true;
        return;
    }
    std::size_t si = 0;
    while (!run.failed) {
        // The flag is cleared by Ctrl-C through install_cancel. Returning leaves sheets
        // unfinished, and Run's destructor removes their temporary files.
        if (run.o->stop && *run.o->stop == 0) return;
        std::unique_ptr<OGRFeature> row{r.layer->GetNextFeature()};
        if (!row) break;
        std::string hoja = row->GetFieldAsString(col(*row, "hoja"));
        int capa = row->GetFieldAsInteger(col(*row, "capa"));
        GIntBig fid = row_fid(*row);
        bool last = row->GetFieldAsInteger(col(*row, "ultimo")) != 0;
        if (capa < 0 || capa >= kCapas) continue;
        while (si < run.sheets.size() && run.sheets[si].hoja < hoja) finish_sheet(run, run.sheets[si++]);
        // `si` is left on the next sheet, so later rows still merge correctly.
        if (si == run.sheets.size() || run.sheets[si].hoja != hoja) {
            refuse(run, capa, fid, "su hoja " + quoted(hoja) + " no est\xC3\xA1 en la capa hojas: ponga una de sus hojas");
            continue;
        }
        Sheet& s = run.sheets[si];
        if (!s.started && !start_sheet(run, s)) return;
        if (last) write_news(run, s);  // a cut element stays at the very end
        feature(run, s, capa, fid, false);
    }
    while (!run.failed && si < run.sheets.size()) finish_sheet(run, run.sheets[si++]);
}

// Every sheet's file renamed over its element file. The old files are kept
// under a second name until all are in place, so that a rename that fails
// puts back the ones already moved.
bool move_into_place(Run& run) {
    std::vector<std::pair<std::string, std::string>> kept;  // old file's second name, its name
    std::vector<std::string> created;                         // element files that were not there
    auto undo = [&] {
        for (auto& [old, name] : kept) ::rename(old.c_str(), name.c_str());
        for (const std::string& name : created) ::unlink(name.c_str());
    };
    std::string pid = std::to_string(::getpid());
    for (Sheet& s : run.sheets) {
        if (s.temp.empty()) continue;
        std::string old = s.target + "." + pid + ".old";
        // A hard link keeps the old file under a second name. ENOENT means there was no element
        // file, so the target is new and undo deletes it.
        bool was = ::link(s.target.c_str(), old.c_str()) == 0;
        if (was) {
            kept.push_back({old, s.target});
        } else if (errno != ENOENT) {
            say(run, "no se puede guardar una copia de " + s.target + ": " + std::strerror(errno));
            undo();
            return false;
        }
        // On failure, undo links the old files back and deletes the created ones. This sheet's
        // temporary file keeps its name, so the destructor removes it.
        if (!replace_file(s.temp, s.target)) {
            say(run, "no se puede mover " + s.temp + " a " + s.target + ": " + std::strerror(errno));
            undo();
            return false;
        }
        if (!was) created.push_back(s.target);
        // Cleared so the destructor does not unlink anything for this sheet.
        s.temp.clear();
    }
    // The directory is fsynced so that the renames reach the disk; a failure here is ignored.
    if (int d = ::open(".", O_RDONLY | O_DIRECTORY); d >= 0) {
        ::fsync(d);
        ::close(d);
    }
    // The old copies are dropped only once every sheet is in place.
    for (auto& [old, name] : kept) ::unlink(old.c_str());
    return true;
}

}  // namespace

// place_new must run before sheets_pass, because it fills each sheet's list of new features. Every
// refusal comes before any element file is replaced.
RunResult run_gpkg2vexo(const Options& o, std::FILE* err, Summary& summary) {
    Run run;
    run.o = &o;
    run.err = err;
    run.summary = &summary;
    GDALAllRegister();
    const char* drivers[] = {"GPKG", nullptr};
    // Opens the file read-only and only with the GPKG driver.
    run.ds.reset(GDALDataset::Open(o.gpkg.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, nullptr, nullptr));
    if (!run.ds) {
        say(run, "no se puede abrir el GeoPackage " + o.gpkg + ": " + CPLGetLastErrorMsg());
        return RunResult::Failed;
    }
    if (!open_layers(run) || !load_sheets(run)) return RunResult::Failed;
    run.codes = load_codes(run.codes_loaded);
    if (!run.codes_loaded)
        say(run, "no hay CATASTRO.TAB en este directorio: los c\xC3\xB3" "digos se comprueban con la lista de siempre");
    run.writer = make_writer();
    if (!run.writer) {
        say(run, "no hay memoria");
        return RunResult::Failed;
    }
    if (!place_new(run)) {
        say(run, std::string("no se pueden leer los elementos nuevos: ") + CPLGetLastErrorMsg());
        return RunResult::Failed;
    }
    sheets_pass(run);
    if (o.progress) std::fprintf(err, "\r\033[K");
    // Checked even when the pass ran to its end: a Ctrl-C at any point leaves every element file
    // as it was.
    if (o.stop && *o.stop == 0) {
        say(run, "cancelado; los archivos de elementos quedan como estaban");
        return RunResult::Cancelled;
    }
    if (run.failed) {
        say(run, "no se ha escrito ning\xC3\xBAn archivo de elementos");
        return RunResult::Failed;
    }
    // This count includes refusals from load_sheets as well as from the features; in check mode
    // too, refusals give Refused.
    if (summary.refusals > 0) {
        say(run, std::to_string(summary.refusals) + (summary.refusals == 1 ? " problema que corregir" : " problemas que corregir") +
                     (o.check ? "" : "; no se ha escrito ning\xC3\xBAn archivo de elementos"));
        return RunResult::Refused;
    }
    if (o.check) return RunResult::Checked;
    // Written only when every sheet's file has been moved into place.
    return move_into_place(run) ? RunResult::Written : RunResult::Failed;
}

// Prints only after Written or Checked, with one row per sheet that finish_sheet counted.
void print_summary(const Summary& s, RunResult r, std::FILE* err) {
    if (r != RunResult::Written && r != RunResult::Checked) return;
    std::fprintf(err, "gpkg2vexo: %s\n", r == RunResult::Written ? "archivos de elementos escritos" : "nada que corregir (no se ha escrito nada)");
    std::fprintf(err, "  %-16s %12s %10s %10s %10s\n", "hoja", "conservados", "rehechos", "a\xC3\xB1" "adidos", "borrados");
    for (const SheetCounts& c : s.sheets)
        std::fprintf(err, "  %-16s %12ld %10ld %10ld %10ld\n", c.file.c_str(), c.kept, c.rebuilt, c.added, c.deleted);
}

}  // namespace g2v
