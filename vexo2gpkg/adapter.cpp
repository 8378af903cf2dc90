// adapter.cpp - vexo2gpkg's calls into the kernel, the dBase library and the
// references-file reader, behind the small interface of adapter.h.
#include "vexo2gpkg/adapter.h"

#include <cstring>
#include <map>
#include <new>
#include <set>

#include "dbase/dbase.h"
#include "kernel/cli.h"
#include "kernel/codetable.h"
#include "kernel/element.h"
#include "kernel/export_run.h"
#include "kernel/platform.h"
#include "kernel/sheet.h"
#include "superficies/attributes.h"
#include "superficies/refcat.h"

namespace v2g {

std::int32_t le32(const unsigned char* p) { return cad::load_i32(p); }
std::int16_t le16(const unsigned char* p) { return cad::load_i16(p); }

struct SheetFile {
    cad::ElementReader reader;
    cad::ElementBuffers buffers;
    std::int64_t length = 0;
};

void SheetFileDeleter::operator()(SheetFile* f) const noexcept { delete f; }

// The length is taken before f is moved into the reader; any failure (open, allocation, element
// buffers, reader_open) returns null, and the partly built SheetFile is destroyed by its
// SheetFilePtr.
SheetFilePtr open_sheet_file(const std::string& name) {
    cad::File f = cad::open_existing(name, "rb");
    if (!f) return nullptr;
    SheetFilePtr s(new (std::nothrow) SheetFile);
    if (!s) return nullptr;
    s->length = cad::file_length(f.get());
    if (!cad::allocate_element_buffers(s->buffers) || !cad::reader_open(s->reader, std::move(f))) return nullptr;
    return s;
}

std::int64_t sheet_file_length(SheetFile& f) { return f.length; }
// The reader's current position, which next_element takes as the start of each element before
// reading it.
std::int64_t sheet_file_offset(SheetFile& f) { return f.reader.offset; }

namespace {
// The bytes of a cut element, read again from its start to the end of the file.
void read_tail(SheetFile& f, std::int64_t start, std::string& out) {
    out.clear();
    std::FILE* fp = f.reader.file.get();
    // On a failed seek `out` stays empty; otherwise every byte up to end of file is appended, 64
    // KiB at a time, until fread returns 0.
    if (std::fseek(fp, static_cast<long>(start), SEEK_SET) != 0) return;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) out.append(buf, n);
}
}  // namespace

// Only an End status from read_head ends the walk. Any other non-Ok status, from the head or the
// body, turns into Cut, with the raw bytes from the element's starting offset to end of file
// placed in cut_bytes.
ElemRead next_element(SheetFile& f, ElementView& v, std::string& cut_bytes) {
    std::int64_t start = f.reader.offset;
    cad::Element e;
    cad::ReadStatus s = cad::read_head(f.reader, e);
    if (s == cad::ReadStatus::End) return ElemRead::End;
    if (s == cad::ReadStatus::Ok) s = cad::read_body(f.reader, e, f.buffers);
    if (s != cad::ReadStatus::Ok) {
        read_tail(f, start, cut_bytes);
        return ElemRead::Cut;
    }
    // Each copy takes the size of v's array, so v.head, v.code and v.extent must be no larger than
    // the matching arrays of cad::Element.
    std::memcpy(v.head, e.head, sizeof v.head);
    v.kind = e.kind;
    v.marker = e.marker;
    std::memcpy(v.code, e.code, sizeof v.code);
    v.ref_count = e.ref_count;
    v.point_count = e.point_count;
    std::memcpy(v.extent, e.extent, sizeof v.extent);
    v.points = e.points;
    v.refs = e.refs;
    return ElemRead::Ok;
}

struct TextFile {
    cad::File file;
};
void TextFileDeleter::operator()(TextFile* f) const noexcept { delete f; }

// Null when the file cannot be opened or the TextFile cannot be allocated.
TextFilePtr open_text_file(const std::string& name) {
    cad::File f = cad::open_existing(name, "r");
    if (!f) return nullptr;
    TextFilePtr t(new (std::nothrow) TextFile);
    if (t) t->file = std::move(f);
    return t;
}

// True only for a LineRead::Line result; every other result reads as false.
bool text_line(TextFile& f, std::string& line) { return cad::read_text_line(f.file.get(), line) == cad::LineRead::Line; }
bool sheet_list_header(TextFile& f, std::string& header) { return cad::read_header_line(f.file.get(), header); }
bool sheet_list_line(TextFile& f, std::string& line) { return cad::read_sheet_line(f.file.get(), line); }
// text_offset and text_seek let a caller remember a position and return to it later; a failing
// seek is ignored.
long text_offset(TextFile& f) { return std::ftell(f.file.get()); }
void text_seek(TextFile& f, long offset) { std::fseek(f.file.get(), offset, SEEK_SET); }

bool sheet_element_file(char modalidad, std::string_view sheet_line, std::string& base) {
    return cad::element_file_base(modalidad, sheet_line, base);
}
long record_number(std::string_view record, std::size_t col, std::size_t len) {
    return cad::parse_long(cad::columns(record, col, len));
}
std::string_view record_columns(std::string_view record, std::size_t col, std::size_t len) {
    return cad::columns(record, col, len);
}

// x, y and bad are always copied from the decoded origin, even when it is not ok; the return value
// tells the caller whether to trust them.
bool sheet_origin(std::string_view name, double& x, double& y, char& bad) {
    cad::SheetOrigin o = cad::decode_sheet_origin(name);
    x = o.x;
    y = o.y;
    bad = o.bad;
    return o.ok;
}
long metres_to_cm(double metres) { return cad::origin_to_cm(metres); }

CodeParts split_code(std::string_view code) {
    cad::CodeSplit c = cad::code_split(code);
    return {c.group, c.subgroup, c.cls};
}

// descriptions[i] belongs to table entry i + 1; `none` stays empty and is returned for any index
// outside descriptions.
struct Codes {
    cad::CodeTable table;
    std::vector<std::string> descriptions;  ///< by entry index - 1
    std::string none;
};
void CodesDeleter::operator()(Codes* c) const noexcept { delete c; }

// `loaded` tells whether CATASTRO.TAB opened. Without it the built-in codes are used and
// descriptions stays empty, so every code_description returns `none`. With it, the file is rewound
// after the table load and read again, one description per line in file order.
CodesPtr load_codes(bool& loaded) {
    CodesPtr c(new Codes);
    cad::File f = cad::open_existing("CATASTRO.TAB", "r");
    loaded = f != nullptr;
    if (!f) {
        cad::use_builtin_codes(c->table);
        return c;
    }
    cad::load_code_table_from(c->table, f.get());
    // Descriptions: the tokens after the first one of each loaded line.
    std::rewind(f.get());
    std::string line;
    // Stops at whichever comes first: as many descriptions as table entries, or no further line;
    // lines are read with a limit of 254.
    while (c->descriptions.size() < c->table.entries.size() && cad::read_text_line(f.get(), line, 254) == cad::LineRead::Line) {
        cad::Tokens t;
        cad::tokenize(line.data(), t);
        std::string d;
        for (int i = 1; i < t.count; ++i) {
            // Empty tokens are skipped, so a line whose tokens are "X", "", "B", "C" gives "B C",
            // with no doubled blank.
            if (*t.slot[i] == '\0') continue;
            if (!d.empty()) d += ' ';
            d += t.slot[i];
        }
        c->descriptions.push_back(cad::to_utf8(d, cad::CodePage::Cp850));
    }
    return c;
}

int code_index(Codes& c, std::string_view code) { return cad::code_lookup(c.table, code); }

// Indexes start at 1: with 3 descriptions, index 3 gives descriptions[2], while 0, negatives and 4
// give `none`.
const std::string& code_description(const Codes& c, int index) {
    if (index < 1 || static_cast<std::size_t>(index) > c.descriptions.size()) return c.none;
    return c.descriptions[static_cast<std::size_t>(index) - 1];
}

std::string cp850_to_utf8(std::string_view text) { return cad::to_utf8(text, cad::CodePage::Cp850); }

// Holds one open table at a time, keyed by its number; `reported` holds the numbers whose problem
// was already handed out.
struct Tables {
    cad::DbfTable catalog;
    cad::DbfTable table;
    long number = -1;  ///< number whose table is open (or failed), -1 none
    bool open = false;
    std::set<long> reported;
};
void TablesDeleter::operator()(Tables* t) const noexcept { delete t; }

TablesPtr open_tables(const std::string& db_dir) {
    TablesPtr t(new Tables);
    t->catalog.directory = db_dir;
    t->catalog.file_name = cad::kDbfCatalogName;
    t->catalog.read_only = true;
    t->table.directory = db_dir;
    t->table.read_only = true;
    return t;
}

// A table is looked up only when the number changes. Asking again for the same number neither
// retries nor reports, and gives NoTable while that table is not open. A catalog result of 1 opens
// the file, 0 means the number is not listed, and any other value means the catalog could not be
// read.
TableRead table_record(Tables& t, long number, long record, std::string& problem) {
    problem.clear();
    if (number != t.number) {
        t.number = number;
        t.open = false;
        cad::dbf_close(t.table);
        std::string name;
        int found = cad::dbf_catalog_file_name(t.catalog, number, name);
        if (found == 1) {
            t.table.file_name = name;
            t.open = cad::dbf_open(t.table) == 0;
            if (!t.open) problem = "no se puede leer la tabla " + t.table.directory + "/" + name;
        } else if (found == 0) {
            problem = "la tabla " + std::to_string(number) + " no est\xC3\xA1 en el cat\xC3\xA1logo";
        } else {
            problem = "no se puede leer el cat\xC3\xA1logo " + t.catalog.directory + "/" + cad::kDbfCatalogName;
        }
        // insert reports false for a number already present, so each number's problem is handed
        // out once, even after switching to other tables and back.
        if (!problem.empty() && !t.reported.insert(number).second) problem.clear();
    }
    if (!t.open) return TableRead::NoTable;
    // A record counts as found only for a positive result from dbf_find_record.
    return cad::dbf_find_record(t.table, record) > 0 ? TableRead::Ok : TableRead::NoRecord;
}

// Zero while no table is open, so a loop over the fields does nothing.
int table_field_count(const Tables& t) { return t.open ? t.table.field_count : 0; }

FieldValue table_field(const Tables& t, int index) {
    return {cad::dbf_field_name(t.table, index), cad::dbf_field_type(t.table, index),
            cad::dbf_field_text(t.table, index)};
}

std::string urban_parcel_code(long parcela) {
    cad::Hooks quiet;  // no front end: the message of a number above 329 is not shown
    char code[24];
    cad::urban_parcel_code(quiet, parcela, code);
    return code;
}

struct Refs {
    cad::RefIndex index;
};
void RefsDeleter::operator()(Refs* r) const noexcept { delete r; }

// Null when the file cannot be opened; otherwise the index is built from the file for the given
// municipality.
RefsPtr open_refs(const std::string& path, std::string_view municipality) {
    cad::File f = cad::open_existing(path, "r");
    if (!f) return nullptr;
    RefsPtr r(new Refs);
    cad::refcat_build(r->index, f.get(), municipality);
    return r;
}

const std::string* refs_lookup(const Refs& r, std::string_view key) { return cad::refcat_lookup(r.index, key); }

volatile std::sig_atomic_t* install_cancel() { return cad::install_cancel_handler(); }

bool replace_file(const std::string& replacement, const std::string& target) {
    return cad::replace_file(replacement, target);
}

}  // namespace v2g
