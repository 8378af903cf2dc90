// vexo2gpkg.cpp - the run: one pass over the sheets, features written in
// batched transactions to a file beside the output, renamed over it at the end.
#include "vexo2gpkg/vexo2gpkg.h"

#include <fcntl.h>
#include <unistd.h>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <cstring>
#include <memory>
#include <vector>

#include "gpkg2vexo/firma.h"
#include "vexo2gpkg/adapter.h"
#include "vexo2gpkg/markers.h"
#include "vexo2gpkg/rtree.h"
#include "vexo2gpkg/styles.h"
#include "vexo2gpkg/topology.h"

namespace v2g {

namespace {

// The 20000th feature written since the last commit makes put() commit, so a transaction never
// holds more than this many rows.
constexpr long kBatch = 20000;        // features per transaction
// say() prints only the first 20 messages of each kind. The 21st prints one closing note, and
// later ones only raise summary->said.
constexpr int kSaidPerKind = 20;      // problems of one kind said on standard error

// The fixed layers come first, then one layer per polygon kind starting at kPolyFirst. kLayers
// sizes every per-layer array in Output and Run.
enum Layer { kHojas, kLineas, kPuntos, kTextos, kOtros, kRotulos, kMarcas, kTopologia, kPolyFirst, kLayers = kPolyFirst + kPolygonKinds };
// Indexes below kPolyFirst are looked up in the table, and higher ones in kPolygonKindInfo. There
// is no bounds check, so l must be below kLayers.
const char* layer_name(int l) {
    static const char* const names[kPolyFirst] = {"hojas", "lineas", "puntos", "textos", "otros", "rotulos", "marcas", "topologia"};
    return l < kPolyFirst ? names[l] : kPolygonKindInfo[l - kPolyFirst].layer;
}

// A field's name and OGR type. add_fields() creates the fields in array order, so a field's
// position is also its index in the feature.
struct FieldSpec {
    const char* name;
    OGRFieldType type;
};

// Fields of the element layers, in this order (lineas and puntos stop before "texto").
const FieldSpec kElementFields[] = {
    {"hoja", OFTString},        {"orden", OFTInteger64},   {"codigo", OFTString},  {"descripcion", OFTString},
    {"grupo", OFTInteger},      {"subgrupo", OFTInteger},  {"clase", OFTInteger},  {"referencias", OFTString},
    {"fecha", OFTInteger},      {"hora", OFTInteger},      {"extension", OFTString}, {"crudo", OFTString},
    {"firma", OFTString},       {"texto", OFTString},       {"altura", OFTReal},       {"angulo", OFTReal},
};
// Must follow kElementFields exactly, since these values are passed as field indexes. fTexto (13)
// is also the field count given to lineas and puntos.
enum ElementField { fHoja, fOrden, fCodigo, fDescripcion, fGrupo, fSubgrupo, fClase, fReferencias, fFecha, fHora, fExtension, fCrudo, fFirma, fTexto, fAltura, fAngulo };

// The seven fields from REGISTRO to RUSTICA are filled from dBase tables by matching names; refcat
// is computed from MANZANA and PARCELA.
const FieldSpec kRotuloFields[] = {
    {"hoja", OFTString},    {"orden", OFTInteger64}, {"codigo", OFTString},   {"texto", OFTString},
    {"REGISTRO", OFTInteger64}, {"MANZANA", OFTString}, {"PARCELA", OFTInteger64}, {"EJE_VIA", OFTInteger64},
    {"NPOLICIA", OFTString}, {"DUPLICADO", OFTString}, {"RUSTICA", OFTString},  {"refcat", OFTString},
};
// These values index kRotuloFields and the rotulos feature, so they must keep the array's order.
enum RotuloField { rHoja, rOrden, rCodigo, rTexto, rRegistro, rManzana, rParcela, rEjeVia, rNpolicia, rDuplicado, rRustica, rRefcat };
// An inclusive range that label_fields() scans for each table field, REGISTRO through RUSTICA.
constexpr int kDbfFirst = rRegistro, kDbfLast = rRustica;

// The code below sets fields of hojas, otros, marcas, topologia and the polygon layers by literal
// position, so these arrays must not be reordered.
const FieldSpec kHojaFields[] = {{"hoja", OFTString}, {"nombre", OFTString}, {"elementos", OFTInteger64}};
const FieldSpec kOtrosFields[] = {{"hoja", OFTString}, {"orden", OFTInteger64}, {"bytes", OFTBinary}, {"cortado", OFTInteger}};
const FieldSpec kMarcaFields[] = {{"hoja", OFTString}, {"origen", OFTString}, {"codigo", OFTString}, {"mensaje", OFTString}};
const FieldSpec kTopoFields[] = {{"hoja", OFTString}, {"tipo", OFTString}, {"mensaje", OFTString}};
const FieldSpec kPolyFields[] = {{"hoja", OFTString}, {"rotulos", OFTInteger}, {"texto", OFTString}, {"orden_rotulo", OFTInteger64}, {"area", OFTReal}};

// Owns the dataset being written under temp_name. Unless finish_output() has cleared temp_name
// after the rename, the destructor deletes the temporary file and its journal, so every early
// return leaves final_name as it was.
struct Output {
    std::string final_name, temp_name;
    GDALDataset* ds = nullptr;
    // Layer handles belong to ds and are valid only while it is open.
    OGRLayer* layers[kLayers] = {};
    // One reusable feature per layer. put() writes it and then sets all of its fields back to
    // null.
    std::unique_ptr<OGRFeature> features[kLayers];
    std::unique_ptr<OGRGeometry> spare[kLayers];  ///< each layer's last geometry, refilled for the next feature
    // Filled once in create_output() from each finished layer definition, and passed to
    // g2v::firma() for every element feature.
    g2v::FirmaFields firma[kLayers];  ///< fields of the element signature, for gpkg2vexo
    // Features created since the last commit; it is compared with kBatch.
    long pending = 0;
    bool in_transaction = false;
    // Sticky: once set, put() refuses all further writes and sheet() stops the run.
    bool failed = false;
    ~Output() {
        if (ds) GDALClose(ds);
        if (!temp_name.empty()) {
            ::unlink(temp_name.c_str());
            ::unlink((temp_name + "-journal").c_str());
        }
    }
};

// State of one run.
struct Run {
    // Per-run state shared by every helper below. The options, error stream and summary are
    // borrowed, not owned.
    const Options* o = nullptr;
    std::FILE* err = nullptr;
    Summary* summary = nullptr;
    Output out;
    CodesPtr codes;
    TablesPtr tables;
    RefsPtr refs;
    // Opened with "T.err" and "S.err", and read by marker_file() for the .T and .S marker files of
    // each sheet.
    LogIndex log_t, log_s;
    std::string header, municipality;
    // Header byte 1. Sheets are read only when it is 'U' or 'R', and 'U' also changes how parcel
    // codes are formed.
    char modalidad = ' ';
    int huso = 0, escala = 0;
    GroupSet line_groups;
    // Holds a counter for each SaidKind value.
    long said_by_kind[16] = {};
    // Copied into summary.features before finish_output(), so the counts are reported even if
    // finishing fails.
    long counts[kLayers] = {};  ///< features written per layer
    // Current sheet.
    std::string sheet_line, sheet_name, base;
    // 1-based position of the current element in the sheet file. It is also counted for a trailing
    // incomplete element.
    long orden = 0;
    // Bounding box of the element points in stored integer units. The 64-bit fields are set from
    // int32 coordinates.
    bool bbox_set = false;
    std::int64_t bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
    SheetTopology topo;
    std::vector<LogEntry> entries;
    // Sorted by key and then orden once the elements are read, before marker_file() looks up sites
    // in it.
    std::vector<MarkerSite> sites;  ///< where the exports may have marked this sheet's elements
    // Buffers reused across elements to avoid allocating for each one. scratch holds the
    // references text and then the hex dump.
    std::string scratch, bytes, cut;
};

enum SaidKind { kSayFile, kSayCode, kSayTable, kSayElement, kSayGeometry, kSayOther };

// Every call counts toward the summary, whether or not it is printed.
void say(Run& run, int kind, const std::string& text) {
    ++run.summary->said;
    long n = ++run.said_by_kind[kind];
    if (n <= kSaidPerKind) std::fprintf(run.err, "vexo2gpkg: %s\n", text.c_str());
    else if (n == kSaidPerKind + 1) std::fprintf(run.err, "vexo2gpkg: (m\xC3\xA1s problemas de esta clase: ver el resumen)\n");
}

// Removes only spaces, so tabs and other whitespace stay. For example, "  ab " becomes "ab".
std::string trim(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && s[a] == ' ') ++a;
    while (b > a && s[b - 1] == ' ') --b;
    return std::string(s.substr(a, b - a));
}

// --- GeoPackage ----------------------------------------------------------

bool add_fields(OGRLayer* l, const FieldSpec* f, std::size_t n) {
    // Stops at the first field GDAL refuses and reports false.
    for (std::size_t i = 0; i < n; ++i) {
        OGRFieldDefn d(f[i].name, f[i].type);
        if (l->CreateField(&d) != OGRERR_NONE) return false;
    }
    return true;
}

// Clears the flags before committing, so a failed commit is not retried and the next put() opens a
// new transaction. With no transaction open it returns true.
bool commit(Output& out) {
    if (!out.in_transaction) return true;
    out.in_transaction = false;
    out.pending = 0;
    return out.ds->CommitTransaction() == OGRERR_NONE;
}

// Writes the layer's reusable feature. It opens a transaction if none is open and commits every
// kBatch features. Any failure sets out.failed, which makes all later calls return false at once.
bool put(Run& run, int layer) {
    Output& out = run.out;
    if (out.failed) return false;
    if (!out.in_transaction) {
        if (out.ds->StartTransaction() != OGRERR_NONE) return out.failed = true, false;
        out.in_transaction = true;
    }
    OGRFeature* f = out.features[layer].get();
    // CreateFeature stores the assigned FID in the feature, so it is reset here or the next write
    // of this reused feature would reuse the old FID.
    f->SetFID(OGRNullFID);
    if (out.layers[layer]->CreateFeature(f) != OGRERR_NONE) return out.failed = true, false;
    ++run.counts[layer];
    if (++out.pending >= kBatch && !commit(out)) out.failed = true;
    // Ready for the next one: no field set, no geometry (kept for reuse).
    for (int i = 0; i < f->GetFieldCount(); ++i) f->SetFieldNull(i);
    // The written geometry is kept as this layer's spare, and any previously kept spare is
    // deleted.
    out.spare[layer].reset(f->StealGeometry());
    return !out.failed;
}

// The layer's geometry object, refilled: no allocation per feature.
template <class G>
G* spare(Output& out, int layer) {
    // Reuses the kept geometry only when it is of type G, otherwise allocates a new one. Either
    // way the caller takes ownership and hands it to SetGeometryDirectly.
    if (auto* g = dynamic_cast<G*>(out.spare[layer].get())) return static_cast<G*>(out.spare[layer].release());
    return new G;
}

OGRPoint* point(Output& out, int layer, double x, double y) {
    OGRPoint* p = spare<OGRPoint>(out, layer);
    p->setX(x);
    p->setY(y);
    return p;
}

// The 3D form is used for element, label and point features. The 2D form is used only for topology
// problems.
OGRPoint* point(Output& out, int layer, double x, double y, double z) {
    OGRPoint* p = point(out, layer, x, y);
    p->setZ(z);
    return p;
}

// Creates the GeoPackage under a temporary name, then every layer and field. It then builds one
// reusable feature and its firma field set per layer. Any failure returns false, and the Output
// destructor removes the partial file.
bool create_output(Run& run, OGRSpatialReference* srs) {
    Output& out = run.out;
    GDALAllRegister();
    GDALDriver* drv = GetGDALDriverManager()->GetDriverByName("GPKG");
    if (!drv) {
        say(run, kSayFile, "GDAL no tiene el formato GeoPackage");
        return false;
    }
    // For example, output "a.gpkg" in process 1234 gives "a.gpkg.1234.tmp.gpkg". A leftover file
    // with that name is removed first.
    out.temp_name = out.final_name + "." + std::to_string(::getpid()) + ".tmp.gpkg";
    ::unlink(out.temp_name.c_str());
    // The file is written beside the output and synced once at the end: no
    // journal and no sync per transaction; a bounded page cache (MB).
    CPLSetThreadLocalConfigOption("OGR_SQLITE_SYNCHRONOUS", "OFF");
    CPLSetThreadLocalConfigOption("OGR_SQLITE_JOURNAL", "OFF");
    CPLSetThreadLocalConfigOption("OGR_SQLITE_CACHE", "16");
    // A vector-only dataset, so the raster size, band count and type are zero and unknown.
    out.ds = drv->Create(out.temp_name.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    if (!out.ds) {
        say(run, kSayFile, "No se puede crear el archivo " + out.temp_name + ": " + CPLGetLastErrorMsg());
        return false;
    }
    struct Def {
        int layer;
        OGRwkbGeometryType geom;
        const FieldSpec* fields;
        std::size_t n;
    };
    // lineas and puntos receive only the first fTexto fields, leaving out texto, altura and
    // angulo. otros has no geometry, so it gets no spatial reference.
    const Def defs[] = {
        {kHojas, wkbPolygon, kHojaFields, std::size(kHojaFields)},
        {kLineas, wkbLineString25D, kElementFields, fTexto},
        {kPuntos, wkbPoint25D, kElementFields, fTexto},
        {kTextos, wkbPoint25D, kElementFields, std::size(kElementFields)},
        {kOtros, wkbNone, kOtrosFields, std::size(kOtrosFields)},
        {kRotulos, wkbPoint25D, kRotuloFields, std::size(kRotuloFields)},
        {kMarcas, wkbLineString, kMarcaFields, std::size(kMarcaFields)},
        {kTopologia, wkbPoint, kTopoFields, std::size(kTopoFields)},
    };
    // No spatial index while writing: build_spatial_indexes() adds them at the end.
    char** no_index = CSLSetNameValue(nullptr, "SPATIAL_INDEX", "NO");
    // Once made is false, add_fields() is skipped for the remaining layers and the polygon loop
    // does not run.
    bool made = true;
    for (const Def& d : defs) {
        out.layers[d.layer] = out.ds->CreateLayer(layer_name(d.layer), d.geom == wkbNone ? nullptr : srs, d.geom, no_index);
        made = made && out.layers[d.layer] && add_fields(out.layers[d.layer], d.fields, d.n);
    }
    for (int k = 0; k < kPolygonKinds && made; ++k) {
        int l = kPolyFirst + k;
        out.layers[l] = out.ds->CreateLayer(layer_name(l), srs, wkbPolygon, no_index);
        // All polygon kinds share one field list, indexed by position in topology().
        made = out.layers[l] && add_fields(out.layers[l], kPolyFields, std::size(kPolyFields));
    }
    CSLDestroy(no_index);
    if (!made) return false;
    // Reusable features are built only after every field exists, because a feature fixes its layer
    // definition's field count when created.
    for (int l = 0; l < kLayers; ++l) {
        out.features[l].reset(new OGRFeature(out.layers[l]->GetLayerDefn()));
        out.firma[l] = g2v::firma_fields(*out.layers[l]->GetLayerDefn());
    }
    return true;
}

// The layer_styles table as QGIS keeps it, with each layer's default style.
bool write_styles(Run& run) {
    Output& out = run.out;
    // The FID column is named id, and the row layout follows QGIS's layer_styles table.
    char** opts = CSLSetNameValue(nullptr, "FID", "id");
    OGRLayer* l = out.ds->CreateLayer("layer_styles", nullptr, wkbNone, opts);
    CSLDestroy(opts);
    if (!l) return false;
    struct Col {
        const char* name;
        OGRFieldType type;
        int width;
        OGRFieldSubType sub;
    };
    const Col cols[] = {{"f_table_catalog", OFTString, 256, OFSTNone}, {"f_table_schema", OFTString, 256, OFSTNone},
                        {"f_table_name", OFTString, 256, OFSTNone},    {"f_geometry_column", OFTString, 256, OFSTNone},
                        {"styleName", OFTString, 30, OFSTNone},        {"styleQML", OFTString, 0, OFSTNone},
                        {"styleSLD", OFTString, 0, OFSTNone},          {"useAsDefault", OFTInteger, 0, OFSTBoolean},
                        {"description", OFTString, 0, OFSTNone},       {"owner", OFTString, 30, OFSTNone},
                        {"ui", OFTString, 30, OFSTNone},               {"update_time", OFTDateTime, 0, OFSTNone}};
    for (const Col& c : cols) {
        OGRFieldDefn d(c.name, c.type);
        d.SetWidth(c.width);
        d.SetSubType(c.sub);
        if (l->CreateField(&d) != OGRERR_NONE) return false;
    }
    // All style rows go in one transaction, which is separate from the batched feature
    // transactions already committed by finish_output().
    if (out.ds->StartTransaction() != OGRERR_NONE) return false;
    OGRFeature f(l->GetLayerDefn());
    for (int layer = 0; layer < kLayers; ++layer) {
        // A layer with no QML gets no row. line_groups lets the style cover only the line groups
        // seen during the run.
        std::string qml = style_qml(layer_name(layer), run.line_groups);
        if (qml.empty()) continue;
        f.SetFID(OGRNullFID);
        f.SetField("f_table_catalog", "");
        f.SetField("f_table_schema", "");
        f.SetField("f_table_name", layer_name(layer));
        f.SetField("f_geometry_column", "geom");
        f.SetField("styleName", layer_name(layer));
        f.SetField("styleQML", qml.c_str());
        f.SetField("styleSLD", "");
        f.SetField("useAsDefault", 1);
        f.SetField("description", "vexo2gpkg");
        f.SetField("owner", "");
        f.SetField("ui", "");
        std::time_t now = std::time(nullptr);
        std::tm tm{};
        gmtime_r(&now, &tm);
        // Broken-down UTC time from gmtime_r. The flag 100 is GDAL's marker for a GMT timestamp.
        f.SetField("update_time", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                   static_cast<float>(tm.tm_sec), 100);
        if (l->CreateFeature(&f) != OGRERR_NONE) return false;
    }
    return out.ds->CommitTransaction() == OGRERR_NONE;
}

// Closes the file, flushes it to disk and renames it over the output.
bool finish_output(Run& run) {
    Output& out = run.out;
    if (out.failed || !commit(out) || !write_styles(run)) {
        say(run, kSayFile, "No se puede escribir el archivo " + out.temp_name + ": " + CPLGetLastErrorMsg());
        return false;
    }
    // Features refer to layer definitions owned by the dataset, so they are released before it is
    // closed.
    for (auto& f : out.features) f.reset();
    // Clearing the error state first means any failure checked below comes from GDALClose itself.
    CPLErrorReset();
    GDALClose(out.ds);
    out.ds = nullptr;
    if (CPLGetLastErrorType() >= CE_Failure) {
        say(run, kSayFile, "No se puede cerrar el archivo " + out.temp_name + ": " + CPLGetLastErrorMsg());
        return false;
    }
    // Every layer except otros, which has no geometry, gets a spatial index. layer_styles is not
    // in the list.
    std::vector<std::string> spatial;
    for (int l = 0; l < kLayers; ++l)
        if (l != kOtros) spatial.push_back(layer_name(l));
    if (std::string why; !build_spatial_indexes(out.temp_name, spatial, why)) {
        say(run, kSayFile, "No se puede escribir el archivo " + out.temp_name + ": " + why);
        return false;
    }
    int fd = ::open(out.temp_name.c_str(), O_RDONLY);
    bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    // The message uses errno from whichever of open, fsync or replace_file failed last.
    if (!synced || !replace_file(out.temp_name, out.final_name)) {
        say(run, kSayFile, "No se puede escribir el archivo " + out.final_name + ": " + std::strerror(errno));
        return false;
    }
    // With temp_name cleared, the destructor no longer deletes the file that now bears the final
    // name.
    out.temp_name.clear();
    // "out/a.gpkg" gives "out/", and "a.gpkg" gives ".". Syncing the directory makes the rename
    // durable, and its result is not checked.
    std::string dir = out.final_name.find('/') == std::string::npos ? "." : out.final_name.substr(0, out.final_name.rfind('/') + 1);
    if (int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

// --- Elements ------------------------------------------------------------

void hex(std::string& out, const unsigned char* p, std::size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(digits[p[i] >> 4]);
        out.push_back(digits[p[i] & 15]);
    }
}

// Least significant byte first, so -1 becomes four 0xFF bytes.
void put_le32(std::string& s, std::int32_t v) {
    auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(u >> (8 * i)));
}

// The whole bytes of an element, as stored.
void element_bytes(const ElementView& e, std::string& out) {
    out.assign(reinterpret_cast<const char*>(e.head), 12);
    for (int w = 0; w < 9; ++w) put_le32(out, e.extent[w]);
    out.append(reinterpret_cast<const char*>(e.points), static_cast<std::size_t>(e.point_count) * kSlot);
    out.append(reinterpret_cast<const char*>(e.refs), static_cast<std::size_t>(e.ref_count) * kSlot);
}

// Returns true when n is zero.
bool zeros(const unsigned char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

// True when the fields written for the element give back its bytes: code
// and reference codes NUL-padded, reference codes free of ':' and ';', and
// for a text its text, its NUL and zero padding in the fewest slots.
bool canonical(const ElementView& e, std::string_view text) {
    std::size_t len = std::strlen(e.code);
    if (len > 6 || !zeros(e.head + 2 + len, 7 - len)) return false;
    for (int i = 0; i < e.ref_count; ++i) {
        // A reference code is up to 6 bytes at offset 6 of its slot. A ':' or ';' inside it would
        // break the "table:record:code;..." text built in common_fields().
        const unsigned char* c = e.refs + i * kSlot + 6;
        std::size_t n = 0;
        while (n < 6 && c[n]) {
            if (c[n] == ':' || c[n] == ';') return false;
            ++n;
        }
        if (!zeros(c + n, 6 - n)) return false;
    }
    if (e.kind == 'T') {
        // A text of length s must occupy exactly s/kSlot + 2 slots: its first point plus the
        // fewest slots that hold the text and at least one NUL.
        if (e.point_count != static_cast<int>(text.size() / kSlot + 2)) return false;
        std::size_t area = static_cast<std::size_t>(e.point_count - 1) * kSlot;
        if (text.size() >= area || !zeros(e.points + kSlot + text.size(), area - text.size())) return false;
    }
    return true;
}

// The text starts at the second slot and ends at the first NUL, or fills all point_count-1 slots
// if none is found. Callers guarantee at least two points.
std::string_view element_text(const ElementView& e) {
    const char* start = reinterpret_cast<const char*>(e.points) + kSlot;
    std::size_t room = static_cast<std::size_t>(e.point_count - 1) * kSlot;
    const void* nul = std::memchr(start, 0, room);
    return {start, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - start) : room};
}

// The first point sets both corners, and later points only widen the box.
void grow_bbox(Run& run, std::int32_t x, std::int32_t y) {
    if (!run.bbox_set) {
        run.bx0 = run.bx1 = x, run.by0 = run.by1 = y;
        run.bbox_set = true;
        return;
    }
    run.bx0 = std::min<std::int64_t>(run.bx0, x), run.by0 = std::min<std::int64_t>(run.by0, y);
    run.bx1 = std::max<std::int64_t>(run.bx1, x), run.by1 = std::max<std::int64_t>(run.by1, y);
}

// cut is 1 only for an incomplete element at the end of a sheet file. The bytes are stored as a
// binary blob.
void write_otros(Run& run, const std::string& bytes, bool cut) {
    OGRFeature* f = run.out.features[kOtros].get();
    f->SetField(0, run.base.c_str());
    f->SetField(1, static_cast<GIntBig>(run.orden));
    f->SetField(2, static_cast<int>(bytes.size()), reinterpret_cast<const GByte*>(bytes.data()));
    f->SetField(3, cut ? 1 : 0);
    put(run, kOtros);
}

// Compares ASCII case-insensitively, byte by byte, after casting to unsigned char for toupper.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// The dBase values of a surface label, from the first reference to each table.
void label_fields(Run& run, OGRFeature* f, const ElementView& e) {
    std::vector<long> seen;
    std::string problem;
    for (int i = 0; i < e.ref_count; ++i) {
        long table = le16(e.refs + i * kSlot);
        long record = le32(e.refs + i * kSlot + 2);
        if (table < 2 || std::find(seen.begin(), seen.end(), table) != seen.end()) continue;
        seen.push_back(table);
        // Any problem text table_record leaves is said, even when a record was read.
        TableRead r = table_record(*run.tables, table, record, problem);
        if (!problem.empty()) say(run, kSayTable, problem);
        if (r == TableRead::NoTable) continue;
        if (r == TableRead::NoRecord) {
            say(run, kSayTable,
                "hoja " + run.base + ": el r\xC3\xB3tulo de orden " + std::to_string(run.orden) + " remite al registro " +
                    std::to_string(record) + " de la tabla " + std::to_string(table) + ", que no existe");
            continue;
        }
        int n = table_field_count(*run.tables);
        for (int k = 0; k < n; ++k) {
            FieldValue v = table_field(*run.tables, k);
            for (int field = kDbfFirst; field <= kDbfLast; ++field) {
                if (!f->IsFieldNull(field) || !same_name(v.name, kRotuloFields[field].name)) continue;
                std::string text = trim(v.text);
                // Integer columns are parsed from the whole trimmed text, and a blank value leaves
                // the field null. Other columns are converted from CP850 to UTF-8.
                if (kRotuloFields[field].type == OFTInteger64) {
                    if (!text.empty()) f->SetField(field, static_cast<GIntBig>(record_number(text, 1, text.size())));
                } else {
                    f->SetField(field, cp850_to_utf8(text).c_str());
                }
            }
        }
    }
    // The cadastral reference: manzana and parcel code, under the sheet code
    // that the references file registers for them.
    if (run.refs && !f->IsFieldNull(rManzana) && !f->IsFieldNull(rParcela)) {
        std::string manzana = f->GetFieldAsString(rManzana);
        if (manzana.size() > 5) manzana.resize(5);
        while (manzana.size() < 5) manzana.insert(manzana.begin(), '0');
        long parcela = static_cast<long>(f->GetFieldAsInteger64(rParcela));
        char code[16];
        if (run.modalidad == 'U') std::snprintf(code, sizeof code, "%s", urban_parcel_code(parcela).c_str());
        else std::snprintf(code, sizeof code, "%05ld", parcela);
        char key[32];
        std::snprintf(key, sizeof key, "%-5s%-2s", manzana.c_str(), code);
        if (const std::string* sheet = refs_lookup(*run.refs, key)) f->SetField(rRefcat, (key + *sheet).c_str());
    }
}

// Fills the fields shared by points, lines and texts. A description is added only for known codes
// (index above 0).
void common_fields(Run& run, OGRFeature* f, const ElementView& e, const CodeParts& c, int index) {
    f->SetField(fHoja, run.base.c_str());
    f->SetField(fOrden, static_cast<GIntBig>(run.orden));
    f->SetField(fCodigo, cp850_to_utf8(e.code).c_str());
    if (index > 0) f->SetField(fDescripcion, code_description(*run.codes, index).c_str());
    f->SetField(fGrupo, c.group);
    f->SetField(fSubgrupo, c.subgroup);
    f->SetField(fClase, c.cls);
    std::string& refs = run.scratch;
    refs.clear();
    // Builds "table:record:code" per reference, joined by ';'. For example, two references give
    // "3:15:AB;4:2:".
    for (int i = 0; i < e.ref_count; ++i) {
        const unsigned char* r = e.refs + i * kSlot;
        if (i) refs += ';';
        refs += std::to_string(le16(r));
        refs += ':';
        refs += std::to_string(le32(r + 2));
        refs += ':';
        std::size_t n = 0;
        while (n < 6 && r[6 + n]) ++n;
        refs += cp850_to_utf8(std::string_view(reinterpret_cast<const char*>(r + 6), n));
    }
    f->SetField(fReferencias, refs.c_str());
    // Nine words of at most 11 characters each plus separators fit in 108 bytes. The end pointer
    // leaves room for the terminating NUL.
    char ext[9 * 12 + 1];
    char* at = ext;
    for (int w = 0; w < 9; ++w) {
        if (w) *at++ = ' ';
        at = std::to_chars(at, ext + sizeof ext - 1, e.extent[w]).ptr;
    }
    *at = '\0';
    f->SetField(fExtension, ext);
}

// Records where marks for this element may sit: always its first point, and for a line also the
// midpoint of its middle segment. For example, 5 points use points 1 and 2, and 2 points use 0 and
// 1.
void add_sites(Run& run, const ElementView& e) {
    if (e.point_count < 1) return;
    MarkerSite m;
    m.orden = run.orden;
    std::memcpy(m.code, e.code, sizeof m.code);
    m.key = site_key(le32(e.points), le32(e.points + 4));
    run.sites.push_back(m);
    if (e.kind == 'C' && e.point_count >= 2) {
        const unsigned char* a = e.points + static_cast<std::size_t>(e.point_count / 2 - 1) * kSlot;
        const unsigned char* b = a + kSlot;
        // The sum is taken in 64 bits, so adding two large int32 coordinates cannot overflow
        // before halving.
        m.key = site_key(static_cast<std::int32_t>((std::int64_t(le32(a)) + le32(b)) / 2),
                         static_cast<std::int32_t>((std::int64_t(le32(a + 4)) + le32(b + 4)) / 2));
        run.sites.push_back(m);
    }
}

// Only 'C' and 'T' elements with marker '=' and enough points become features. A text goes to
// textos, a single point to puntos and anything longer to lineas. Everything else is kept as raw
// bytes in otros.
void element(Run& run, const ElementView& e) {
    add_sites(run, e);
    bool line = e.kind == 'C' && e.marker == '=' && e.point_count >= 1;
    bool text = e.kind == 'T' && e.marker == '=' && e.point_count >= 2;
    if (!line && !text) {
        element_bytes(e, run.bytes);
        write_otros(run, run.bytes, false);
        return;
    }
    CodeParts c = split_code(e.code);
    int index = code_index(*run.codes, e.code);
    // An unknown code is said but still written, only without a description.
    if (index == 0)
        say(run, kSayCode, "hoja " + run.base + ": c\xC3\xB3" "digo desconocido \"" + cp850_to_utf8(e.code) +
                               "\" (orden " + std::to_string(run.orden) + ")");
    std::string_view txt = text ? element_text(e) : std::string_view();
    int layer = text ? kTextos : e.point_count == 1 ? kPuntos : kLineas;
    OGRFeature* f = run.out.features[layer].get();
    common_fields(run, f, e, c, index);
    if (!canonical(e, txt)) {
        element_bytes(e, run.bytes);
        std::string& h = run.scratch;
        h.clear();
        hex(h, reinterpret_cast<const unsigned char*>(run.bytes.data()), run.bytes.size());
        f->SetField(fCrudo, h.c_str());
    }
    // Each point slot holds x, y and z as little-endian int32 at offsets 0, 4 and 8. Coordinates
    // are scaled by 0.01, so 123456 becomes 1234.56.
    auto pt = [&](int i) {
        const unsigned char* p = e.points + static_cast<std::size_t>(i) * kSlot;
        return std::array<std::int32_t, 3>{le32(p), le32(p + 4), le32(p + 8)};
    };
    if (text) {
        auto p = pt(0);
        grow_bbox(run, p[0], p[1]);
        f->SetField(fTexto, cp850_to_utf8(txt).c_str());
        // For texts, extent words 6 and 8 are height and angle in hundredths. For lines, words 6
        // and 7 become fecha and hora instead.
        f->SetField(fAltura, e.extent[6] / 100.0);
        f->SetField(fAngulo, e.extent[8] / 100.0);
        f->SetGeometryDirectly(point(run.out, layer, p[0] * 0.01, p[1] * 0.01, p[2] * 0.01));
        // Surface labels (group 1 and up, subgroup 40-69) also go to rotulos.
        if (c.group >= 1 && c.subgroup >= 40 && c.subgroup <= 69) {
            OGRFeature* r = run.out.features[kRotulos].get();
            r->SetField(rHoja, run.base.c_str());
            r->SetField(rOrden, static_cast<GIntBig>(run.orden));
            r->SetField(rCodigo, cp850_to_utf8(e.code).c_str());
            r->SetField(rTexto, f->GetFieldAsString(fTexto));
            r->SetGeometryDirectly(point(run.out, kRotulos, p[0] * 0.01, p[1] * 0.01, p[2] * 0.01));
            // label_fields() runs after the base fields are set and before put(), so its null
            // checks see only this label's values.
            label_fields(run, r, e);
            std::string trimmed = trim(f->GetFieldAsString(fTexto));
            int kind = label_kind(c.group, c.subgroup, c.cls);
            // Only labels with a kind and non-blank text take part in building polygons.
            if (kind >= 0 && !trimmed.empty()) run.topo.labels.push_back({run.orden, kind, {p[0], p[1]}, trimmed});
            put(run, kRotulos);
        }
    } else {
        for (int i = 0; i < e.point_count; ++i) {
            auto p = pt(i);
            grow_bbox(run, p[0], p[1]);
        }
        f->SetField(fFecha, e.extent[6]);
        f->SetField(fHora, e.extent[7]);
        // Groups 0 to 99 seen on points and lines decide which groups the lineas style lists.
        if (c.group >= 0 && c.group < 100) run.line_groups.set(static_cast<std::size_t>(c.group));
        if (e.point_count == 1) {
            auto p = pt(0);
            f->SetGeometryDirectly(point(run.out, layer, p[0] * 0.01, p[1] * 0.01, p[2] * 0.01));
        } else {
            auto* ls = spare<OGRLineString>(run.out, layer);
            // FALSE skips zeroing, since every vertex is overwritten just below.
            ls->setNumPoints(e.point_count, FALSE);
            for (int i = 0; i < e.point_count; ++i) {
                auto p = pt(i);
                ls->setPoint(i, p[0] * 0.01, p[1] * 0.01, p[2] * 0.01);
            }
            f->SetGeometryDirectly(ls);
            // Lines whose group and subgroup give boundary kinds are also kept, in integer units,
            // for topology().
            if (unsigned kinds = boundary_kinds(c.group, c.subgroup)) {
                BoundaryLine b;
                b.orden = run.orden;
                b.kinds = kinds;
                std::memcpy(b.code, e.code, sizeof b.code);
                b.pts.reserve(static_cast<std::size_t>(e.point_count));
                for (int i = 0; i < e.point_count; ++i) {
                    auto p = pt(i);
                    b.pts.push_back({p[0], p[1]});
                }
                run.topo.lines.push_back(std::move(b));
            }
        }
    }
    // The signature is computed last, from the fully filled feature, just before it is written.
    f->SetField(fFirma, g2v::firma(*f, run.out.firma[layer]).c_str());
    put(run, layer);
}

// --- Sheets --------------------------------------------------------------

OGRPolygon* rectangle(double x0, double y0, double x1, double y1) {
    auto* ring = new OGRLinearRing;
    ring->addPoint(x0, y0);
    ring->addPoint(x1, y0);
    ring->addPoint(x1, y1);
    ring->addPoint(x0, y1);
    ring->addPoint(x0, y0);
    auto* p = new OGRPolygon;
    p->addRingDirectly(ring);
    return p;
}

// A missing marker file is skipped silently. log_section() loads this sheet's log entries, which
// marker_message() matches against the sorted sites using the first point of each mark. Marks with
// fewer than two points are skipped, and vertices are written in 2D.
void marker_file(Run& run, LogIndex& log, const char* ext, const char* origen) {
    std::string name = run.base + ext;
    SheetFilePtr f = open_sheet_file(name);
    if (!f) return;
    log_section(log, run.base + ".bin", run.entries);
    ElementView e;
    for (;;) {
        ElemRead r = next_element(*f, e, run.cut);
        if (r == ElemRead::End) break;
        if (r == ElemRead::Cut) {
            say(run, kSayElement, "el archivo de marcas " + name + " termina dentro de una marca");
            break;
        }
        if (e.point_count < 2) continue;
        OGRFeature* feat = run.out.features[kMarcas].get();
        feat->SetField(0, run.base.c_str());
        feat->SetField(1, origen);
        feat->SetField(2, cp850_to_utf8(e.code).c_str());
        std::int32_t x = le32(e.points), y = le32(e.points + 4);
        feat->SetField(3, marker_message(run.entries, run.sites, x, y).c_str());
        auto* ls = spare<OGRLineString>(run.out, kMarcas);
        ls->setNumPoints(e.point_count, FALSE);
        for (int i = 0; i < e.point_count; ++i) {
            const unsigned char* p = e.points + static_cast<std::size_t>(i) * kSlot;
            ls->setPoint(i, le32(p) * 0.01, le32(p + 4) * 0.01);
        }
        feat->SetGeometryDirectly(ls);
        put(run, kMarcas);
    }
}

void topology(Run& run) {
    // Each built polygon goes to its kind's layer with its label texts and area, and each problem
    // goes to topologia. A false result with boundary lines present means GEOS is missing.
    bool ok = build_sheet_topology(
        run.topo,
        [&](BuiltPolygon& p) {
            OGRFeature* f = run.out.features[kPolyFirst + p.kind].get();
            f->SetField(0, run.base.c_str());
            f->SetField(1, static_cast<int>(p.labels.size()));
            std::string texts;
            // Label texts are joined with ", ", and orden_rotulo takes the first label's orden.
            for (const Label* l : p.labels) texts += (texts.empty() ? "" : ", ") + l->text;
            if (!p.labels.empty()) {
                f->SetField(2, texts.c_str());
                f->SetField(3, static_cast<GIntBig>(p.labels.front()->orden));
            }
            // The area is read before the polygon's ownership passes to the feature.
            f->SetField(4, p.polygon->get_Area());
            f->SetGeometryDirectly(p.polygon.release());
            put(run, kPolyFirst + p.kind);
        },
        [&](const Problem& p) {
            OGRFeature* f = run.out.features[kTopologia].get();
            f->SetField(0, run.base.c_str());
            f->SetField(1, kProblemTypeName[p.type]);
            f->SetField(2, p.message.c_str());
            f->SetGeometryDirectly(point(run.out, kTopologia, p.x, p.y));
            ++run.summary->problems[p.type];
            put(run, kTopologia);
        });
    if (!ok && !run.topo.lines.empty()) say(run, kSayGeometry, "GDAL no tiene GEOS: no se construyen recintos");
}

// One sheet line: its elements, polygons, markers and its sheet feature.
bool sheet(Run& run) {
    run.sheet_name = trim(record_columns(run.sheet_line, 2, 10));
    if (!sheet_element_file(run.modalidad, run.sheet_line, run.base)) return false;
    run.orden = 0;
    run.bbox_set = false;
    run.topo.clear();
    run.sites.clear();
    bool window = false;
    double ox = 0, oy = 0;
    // Only scale 1000 gets a fixed window, from the sheet's origin. In metres_to_cm units it spans
    // 100000 by 50000, so an origin x of 1000 m gives 100000 to 200000.
    if (run.escala == 1000) {
        char bad = 0;
        window = sheet_origin(record_columns(run.sheet_line, 2, 10), ox, oy, bad);
        if (window) {
            std::int64_t x = metres_to_cm(ox), y = metres_to_cm(oy);
            run.topo.has_window = true;
            run.topo.wx0 = x, run.topo.wy0 = y, run.topo.wx1 = x + 100000, run.topo.wy1 = y + 50000;
        } else {
            say(run, kSayOther, "Error en nombre hoja " + run.sheet_name + "  " + std::string(1, bad) +
                                    " (la hoja se dibuja con la extensi\xC3\xB3n de sus elementos)");
        }
    }
    std::string file_name = run.base + ".bin";
    SheetFilePtr f = open_sheet_file(file_name);
    bool opened = f != nullptr;
    if (!opened) {
        say(run, kSayFile, "No se puede abrir el archivo... " + file_name);
    } else {
        ElementView e;
        for (;;) {
            // Options::stop, when set, is polled before each element, and a zero there cancels the
            // run.
            if (run.o->stop && *run.o->stop == 0) return false;
            ElemRead r = next_element(*f, e, run.cut);
            if (r == ElemRead::End) break;
            // orden counts the incomplete element too, so elementos includes it.
            ++run.orden;
            if (r == ElemRead::Cut) {
                say(run, kSayElement, "Error elemento incompleto al final del fichero... " + file_name + " (" +
                                          std::to_string(run.cut.size()) + " bytes, guardados en otros)");
                write_otros(run, run.cut, true);
                break;
            }
            element(run, e);
            if (run.out.failed) return false;
        }
    }
    topology(run);
    // Sorting must follow all elements and precede marker_file(). Ties on key are broken by orden,
    // so earlier elements come first.
    std::sort(run.sites.begin(), run.sites.end(), [](const MarkerSite& a, const MarkerSite& b) {
        return a.key < b.key || (a.key == b.key && a.orden < b.orden);
    });
    marker_file(run, run.log_t, ".T", "tramos");
    marker_file(run, run.log_s, ".S", "superficies");

    OGRFeature* h = run.out.features[kHojas].get();
    h->SetField(0, run.base.c_str());
    h->SetField(1, run.sheet_name.c_str());
    // elementos is left null when the .bin file could not be opened.
    if (opened) h->SetField(2, static_cast<GIntBig>(run.orden));
    // The geometry is the scale-1000 window if there is one, otherwise the box of the element
    // points. A sheet with neither gets no geometry.
    if (window)
        h->SetGeometryDirectly(rectangle(run.topo.wx0 * 0.01, run.topo.wy0 * 0.01, run.topo.wx1 * 0.01, run.topo.wy1 * 0.01));
    else if (run.bbox_set)
        h->SetGeometryDirectly(rectangle(run.bx0 * 0.01, run.by0 * 0.01, run.bx1 * 0.01, run.by1 * 0.01));
    put(run, kHojas);
    return !run.out.failed;
}

}  // namespace

// Replaces only an extension found after the last '/'. For example, "d/hojas.txt" gives
// "d/hojas.gpkg" and "d.v/hojas" gives "d.v/hojas.gpkg". A leading dot, as in ".lista", is kept,
// giving ".lista.gpkg".
std::string default_output(const std::string& sheet_list) {
    std::size_t slash = sheet_list.find_last_of('/');
    std::size_t dot = sheet_list.find_last_of('.');
    std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) && dot != slash + 1
                           ? sheet_list.substr(0, dot)
                           : sheet_list;
    return stem + ".gpkg";
}

// Reads the header and loads the side tables, then creates the output. Each listed sheet is
// converted in turn, and the result is finished only if the run was not cancelled. Any failure
// before finishing leaves the previous output in place.
RunResult run_vexo2gpkg(const Options& o, std::FILE* err, Summary& summary) {
    Run run;
    run.o = &o;
    run.err = err;
    run.summary = &summary;
    run.out.final_name = o.output.empty() ? default_output(o.sheet_list) : o.output;

    TextFilePtr list = open_text_file(o.sheet_list);
    if (!list) {
        say(run, kSayFile, "No se puede abrir el archivo  " + o.sheet_list + ": " + std::strerror(errno));
        return RunResult::Failed;
    }
    if (!sheet_list_header(*list, run.header)) {
        say(run, kSayFile, "El archivo DbVexo " + o.sheet_list + " est\xC3\xA1 vac\xC3\xADo");
        return RunResult::Failed;
    }
    run.modalidad = run.header.size() > 1 ? run.header[1] : ' ';
    run.huso = static_cast<int>(record_number(run.header, 63, 2));
    run.escala = static_cast<int>(record_number(run.header, 69, 5));
    run.municipality = std::string(record_columns(run.header, 6, 6));
    // With another modalidad the output is still created, but the sheet loop stops before the
    // first sheet.
    if (run.modalidad != 'U' && run.modalidad != 'R')
        say(run, kSayOther, std::string("Error en la cabecera: modalidad '") + run.modalidad + "' no es U ni R, no se leen las hojas");
    if (run.escala != 500 && run.escala != 1000 && run.escala != 2000 && run.escala != 5000)
        say(run, kSayOther, "ERROR ESCALA FUERA DE RANGO " + std::to_string(run.escala));

    OGRSpatialReference srs;
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    bool have_srs = false;
    // For example, huso 30 gives EPSG 25830 with ETRS89 and 23030 otherwise. Outside 28 to 31 the
    // layers get no spatial reference.
    if (run.huso >= 28 && run.huso <= 31)
        have_srs = srs.importFromEPSG((o.datum == Datum::Etrs89 ? 25800 : 23000) + run.huso) == OGRERR_NONE;
    else
        say(run, kSayOther, "ERROR HUSO FUERA DE RANGO " + std::to_string(run.huso) + " (capas sin sistema de referencia)");

    bool loaded = false;
    run.codes = load_codes(loaded);
    if (!loaded)
        say(run, kSayFile, "ERROR no se pudo abrir la Tabla CATASTRO.TAB. Se utilizar\xC3\xA1n los c\xC3\xB3" "digos por defecto");
    run.tables = open_tables(o.db_dir);
    run.refs = open_refs(o.refs, run.municipality);
    if (!run.refs && o.refs_given) say(run, kSayFile, "No se puede abrir el archivo  " + o.refs);
    log_index_open(run.log_t, "T.err", "Transformando el fichero.. ");
    log_index_open(run.log_s, "S.err", "***** FICHERO ****** ");

    if (!create_output(run, have_srs ? &srs : nullptr)) {
        // A null dataset was already said inside create_output(). Otherwise a layer or field step
        // failed and is said here.
        if (run.out.ds) say(run, kSayFile, "No se puede crear el archivo " + run.out.temp_name + ": " + CPLGetLastErrorMsg());
        return RunResult::Failed;
    }
    long sheets = 0;
    while (sheet_list_line(*list, run.sheet_line)) {
        if (run.modalidad != 'U' && run.modalidad != 'R') break;
        // The progress line is redrawn in place with a carriage return. The final "\033[K" clears
        // it.
        if (o.progress) std::fprintf(err, "\rLeyendo el fichero  %s.bin  (%ld hojas)", trim(record_columns(run.sheet_line, 4, 8)).c_str(), sheets);
        if (!sheet(run)) break;
        ++sheets;
    }
    if (o.progress) std::fprintf(err, "\r\033[K");
    // A cancelled run never finishes the output. The Output destructor deletes the temporary file,
    // leaving final_name untouched.
    if (o.stop && *o.stop == 0) {
        std::fprintf(err, "vexo2gpkg: cancelado; %s queda como estaba\n", run.out.final_name.c_str());
        return RunResult::Cancelled;
    }
    for (int l = 0; l < kLayers; ++l) summary.features[layer_name(l)] = run.counts[l];
    if (!finish_output(run)) return RunResult::Failed;
    return RunResult::Written;
}

// The layer list is fixed here. A layer missing from the summary prints 0, and the reading-problem
// count is printed only when nonzero.
void print_summary(const Summary& s, const std::string& output, std::FILE* err) {
    std::fprintf(err, "vexo2gpkg: %s escrito\n", output.c_str());
    for (const char* layer : {"hojas", "lineas", "puntos", "textos", "otros", "rotulos", "marcas", "manzanas", "parcelas",
                              "poligonos", "parcelas_rusticas", "topologia"}) {
        auto it = s.features.find(layer);
        std::fprintf(err, "  %-18s %9ld\n", layer, it == s.features.end() ? 0L : it->second);
    }
    std::fprintf(err, "  problemas de topolog\xC3\xAD" "a:\n");
    for (int k = 0; k < kProblemTypes; ++k) std::fprintf(err, "    %-18s %7ld\n", kProblemTypeName[k], s.problems[k]);
    if (s.said) std::fprintf(err, "  problemas de lectura: %ld\n", s.said);
}

}  // namespace v2g
