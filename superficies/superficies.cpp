// superficies.cpp - the surfaces exchange file "S" from the surface labels of a sheet list.
#include "superficies/superficies.h"

#include <cstring>

#include "superficies/run.h"
#include "tramos/marker.h"

namespace cad {

namespace {

LabelKind label_kind(const CodeSplit& c) {
    if (c.group == 14 && c.subgroup == 51 && c.cls == 1) return LabelKind::Block;
    if (c.group == 14 && c.subgroup == 52 && c.cls == 1) return LabelKind::UrbanParcel;
    if (c.group == 14 && c.subgroup == 55 && c.cls == 1) return LabelKind::UrbanSubparcel;
    if (c.group == 12 && c.subgroup == 51 && c.cls == 1) return LabelKind::Polygon;
    if (c.group == 12 && c.subgroup == 52 && c.cls == 1) return LabelKind::RuralParcel;
    if (c.group == 12 && c.subgroup == 55 && (c.cls == 1 || c.cls == 2)) return LabelKind::RuralSubparcel;
    return LabelKind::Other;
}

// Which numbers the label's kind part writes into zero-padded fields.
struct Fields {
    bool parcel_code = false;  ///< the parcel code (2 or 5 characters)
    bool street = false;       ///< EJE_VIA and NPOLICIA
};

Fields written_fields(const SurfacesRun& run, LabelKind kind) {
    switch (kind) {
        case LabelKind::UrbanParcel: return {run.urban, run.urban};
        case LabelKind::UrbanSubparcel: return {run.urban, false};
        case LabelKind::RuralParcel:
        case LabelKind::RuralSubparcel: return {true, true};
        default: return {};
    }
}

// A value the record cannot hold in its columns: the record is refused with
// a log line that names the label and the value, and a marker.
bool refuse_wide_value(SurfacesRun& run, const Label& l, const Element& e) {
    const LabelAttributes& a = run.attr;
    Fields f = written_fields(run, l.kind);
    const char* name = nullptr;
    long value = 0;
    std::size_t code_width = run.urban && l.kind != LabelKind::RuralParcel && l.kind != LabelKind::RuralSubparcel ? 2 : 5;
    if (l.seq > 999999)
        name = "NUMERO", value = l.seq;
    else if (l.x < 0 || l.x > 99999999)
        name = "X", value = l.x;
    else if (l.y < 0 || l.y > 999999999)
        name = "Y", value = l.y;
    else if (f.parcel_code && (a.parcela < 0 || std::strlen(a.parcel_code) > code_width))
        name = "PARCELA", value = a.parcela;
    else if (f.street && (a.eje_via < 0 || a.eje_via > 99999))
        name = "EJE_VIA", value = a.eje_via;
    else if (f.street && (a.npolicia < 0 || a.npolicia > 9999))
        name = "NPOLICIA", value = a.npolicia;
    if (!name) return false;
    std::fprintf(run.log.get(), "Error %s=%ld no cabe en el registro, no se escribe %s >%s< %ld %ld\n", name, value,
                 e.code, l.text, l.x, l.y);
    mark_label(run, l);
    return true;
}

// Formats the label's 80-character surface record; returns its length, or
// -1 when it does not fit `room`. Each kind's fields are those of its printf
// format, quoted beside it.
int build_record(const SurfacesRun& run, const Label& l, const char* sheet_code, char* rec, std::size_t room) {
    const LabelAttributes& a = run.attr;
    RecordWriter w(rec, room);
    // "*%02d%02d%02d%06ld%02d%08ld%09ld"
    put_char(w, '*');
    put_code_and_number(w, l.code, l.seq);
    put_zero(w, run.huso, 2);
    put_zero(w, l.x, 8);
    put_zero(w, l.y, 9);
    switch (l.kind) {
        case LabelKind::Block:  // "%23s%-5s00%-7s%11s"
            put_blanks(w, 23);
            put_left(w, a.manzana, 5);
            put_text(w, "00");
            put_left(w, sheet_code, 7);
            put_blanks(w, 11);
            break;
        case LabelKind::UrbanParcel:
            if (run.urban) {  // "%23s%-5s%-2s%-7s %05ld%04ld%c"
                put_blanks(w, 23);
                put_left(w, a.manzana, 5);
                put_left(w, a.parcel_code, 2);
                put_left(w, sheet_code, 7);
                put_char(w, ' ');
                put_zero(w, a.eje_via, 5);
                put_zero(w, a.npolicia, 4);
                put_char(w, a.duplicate);
            } else {  // "       %-8s         %-14.14s000010000 "
                put_blanks(w, 7);
                put_left(w, run.polygon_code, 8);
                put_blanks(w, 9);
                put_left(w, l.text, 14, 14);
                put_text(w, "000010000 ");
            }
            break;
        case LabelKind::UrbanSubparcel:
            if (run.urban) {  // "%-11.11s%12s%-5s%-2s%-7s%11s"
                put_left(w, l.text, 11, 11);
                put_blanks(w, 12);
                put_left(w, a.manzana, 5);
                put_left(w, a.parcel_code, 2);
                put_left(w, sheet_code, 7);
                put_blanks(w, 11);
            } else {  // "%-7.7s%-8s         %-14.14s000000000 "
                put_left(w, l.text, 7, 7);
                put_left(w, run.polygon_code, 8);
                put_blanks(w, 9);
                put_left(w, a.rustica, 14, 14);
                put_text(w, "000000000 ");
            }
            break;
        case LabelKind::Polygon:  // "       %-8s000000000%24s"
            put_blanks(w, 7);
            put_left(w, run.polygon_code, 8);
            put_text(w, "000000000");
            put_blanks(w, 24);
            break;
        case LabelKind::RuralParcel:  // "       %-8s%-5s%18s%05ld%04ld%c"
            put_blanks(w, 7);
            put_left(w, run.polygon_code, 8);
            put_left(w, a.parcel_code, 5);
            put_blanks(w, 18);
            put_zero(w, a.eje_via, 5);
            put_zero(w, a.npolicia, 4);
            put_char(w, a.duplicate);
            break;
        case LabelKind::RuralSubparcel:  // "       %-8s%-5s%4.4s%14s%05ld%04ld%c"
            put_blanks(w, 7);
            put_left(w, run.polygon_code, 8);
            put_left(w, a.parcel_code, 5);
            put_right(w, l.text, 4, 4);
            put_blanks(w, 14);
            put_zero(w, a.eje_via, 5);
            put_zero(w, a.npolicia, 4);
            put_char(w, a.duplicate);
            break;
        case LabelKind::Other:
            if (run.urban) {  // "%-11.11s%37s"
                put_left(w, l.text, 11, 11);
                put_blanks(w, 37);
            } else {  // "%-7.7s%41s"
                put_left(w, l.text, 7, 7);
                put_blanks(w, 41);
            }
            break;
    }
    return w.length();
}

// The element steps: code lookup for every element, then a surface label's
// record and checks.
void handle_element(SurfacesRun& run, const Element& e) {
    if (element_code_lookup(run.codes, e) == 0 && e.point_count > 0) {
        Point p = element_point(e, 0);
        put_error_marker(run.markers.get(), p.x, p.y, 0);
    }
    if (e.kind != 'T' || e.marker != '=') return;
    CodeSplit c = code_split(element_code(e));
    if (c.group < 1 || c.subgroup < 40 || c.subgroup > 69) return;
    if (run.escala == 1000) out_of_sheet_check(run.ox, run.oy, e, 1, run.log.get());
    std::string_view trimmed = trim_view(element_text(e));
    if (trimmed.empty()) return;  // also a label without a text slot
    run.text.assign(trimmed);
    Point p = element_point(e, 0);

    if (!load_label_attributes(run.tables, *run.hooks, e, run.attr)) {
        run.failed = true;
        return;
    }
    Label l{label_kind(c), c, p.x, p.y, run.text.c_str(), run.record_total + 1, true};

    // The references file may name the sheet under which the parcel is registered.
    const char* sheet_code = run.sheet_code;
    if (run.refs.open) {
        // "%-5s%-2s"
        char key[40];
        RecordWriter w(key, sizeof key - 1);
        put_left(w, run.attr.manzana, 5);
        put_left(w, run.attr.parcel_code, 2);
        key[w.length() < 0 ? 0 : w.length()] = '\0';
        const std::string* hit = refcat_lookup(run.refs, key);
        l.found = hit != nullptr;
        if (hit) sheet_code = hit->c_str();
    }

    char rec[160];
    if (refuse_wide_value(run, l, e)) return;
    int n = build_record(run, l, sheet_code, rec, sizeof rec);
    if (n != static_cast<int>(kRecordSize)) {
        log_wide_value(run.log.get(), e.code, l.x, l.y);
        return;
    }
    ++run.record_total;
    ++run.sheet_count;

    check_label(run, l);
    std::fwrite(rec, 1, kRecordSize, run.out.get());
}

// Sheet code and polygon code of the current sheet line, by modalidad.
void take_sheet_values(SurfacesRun& run) {
    std::memset(run.sheet_code, ' ', 7);
    run.sheet_code[7] = '\0';
    std::memset(run.polygon_code, ' ', 8);
    run.polygon_code[8] = '\0';
    if (run.urban) {
        std::string_view v = columns(run.sheet_line, 5, 7);
        std::memcpy(run.sheet_code, v.data(), v.size());
        run.sheet_code[v.size()] = '\0';
    } else {
        std::string_view v = columns(run.sheet_line, 2, 8);
        std::memcpy(run.polygon_code, v.data(), v.size());
        run.polygon_code[v.size()] = '\0';
    }
}

SurfacesRun& surfaces(ExportRun& run) { return static_cast<SurfacesRun&>(run); }

// No database directory ends the run; otherwise no table is open yet.
bool check_database_directory(ExportRun& base) {
    SurfacesRun& run = surfaces(base);
    if (run.options->db_dir.empty()) {
        message_box(*run.hooks, "Falta directorio Base de Datos");
        return false;
    }
    reset_table_access(run.tables, run.options->db_dir, true);
    return true;
}

// The references file is optional: a log line when it cannot be opened.
void open_references(ExportRun& base) {
    SurfacesRun& run = surfaces(base);
    run.refs_file = open_existing(run.options->refs_path, "r");
    if (!run.refs_file)
        std::fprintf(run.log.get(), "No se puede abrir el archivo  %s\n", run.options->refs_path.c_str());
}

// The header gives the job's kind and municipality; one pass over the
// references file builds the index that every label's lookup consults.
bool take_header_values(ExportRun& base) {
    SurfacesRun& run = surfaces(base);
    run.urban = run.modalidad != 'R';
    run.tables.urban = run.urban;
    run.municipality.assign(columns(run.header, 6, 6));
    if (run.refs_file) {
        refcat_build(run.refs, run.refs_file.get(), run.municipality);
        run.refs.open = true;
        run.refs_file.reset();
    }
    return true;
}

void take_sheet_values(ExportRun& run) { take_sheet_values(surfaces(run)); }

bool element_step(ExportRun& base, const Element& e) {
    SurfacesRun& run = surfaces(base);
    handle_element(run, e);
    return !run.failed;
}

}  // namespace

SuperficiesOptions superficies_defaults() {
    SuperficiesOptions o;
    o.db_dir = current_directory();
    o.refs_path = o.db_dir + "/REFCAT.TXT";
    return o;
}

RunEnd superficies_run(Hooks& hooks, const SuperficiesOptions& options) {
    // Its own texts for the element file and the error-marker file ".S" of a
    // sheet; the label steps need the database and the references file.
    static const ExportProgram program{
        .kind = 'S', .zero_padded_counts = false,
        .element_box = "Error no se puede abrir el archivo... ", .opened_log = "***** FICHERO ****** ",
        .marker_box = "Error no se puede abrir el archivo. ",
        .prepare = check_database_directory, .after_open = open_references,
        .after_header = take_header_values, .begin_sheet = take_sheet_values,
        .element = element_step};
    SurfacesRun run;
    run.hooks = &hooks;
    run.options = &options;
    RunEnd end = run_export(program, run, options.sheet_list);
    close_table_access(run.tables);
    return end;
}

}  // namespace cad
