// adapter.cpp - gpkg2vexo's calls into the kernel and the import's element
// writer, behind the small interface of adapter.h.
#include "gpkg2vexo/adapter.h"

#include <new>

#include "kernel/cli.h"
#include "kernel/codetable.h"
#include "kernel/platform.h"
#include "quiran/writer.h"

namespace g2v {

// Codes wraps the kernel's table so that adapter.h can leave it an incomplete type; the deleter is
// defined just below, where the type is complete.
struct Codes {
    cad::CodeTable table;
};
void CodesDeleter::operator()(Codes* c) const noexcept { delete c; }

// Always returns a table. It is read from CATASTRO.TAB when cad::open_existing finds that file,
// and otherwise filled with the built-in codes. `loaded` tells the caller which of the two is in
// force, so that messages can say which list a code was checked against.
CodesPtr load_codes(bool& loaded) {
    CodesPtr c(new Codes);
    cad::File f = cad::open_existing("CATASTRO.TAB", "r");
    loaded = f != nullptr;
    if (f) cad::load_code_table_from(c->table, f.get());
    else cad::use_builtin_codes(c->table);
    return c;
}

// Any nonzero lookup result counts as a known code.
bool code_valid(Codes& c, std::string_view code) { return cad::code_lookup(c.table, code) != 0; }

std::string cp850_to_utf8(std::string_view text) { return cad::to_utf8(text, cad::CodePage::Cp850); }

// The text is converted and then converted back: a character that code page 850 cannot hold
// returns as something else, so the comparison fails. `out` holds the conversion even when the
// result is false.
bool utf8_to_cp850(std::string_view text, std::string& out) {
    out = cad::from_utf8(text, cad::CodePage::Cp850);
    // A character without a place becomes '?': going back shows it.
    return cad::to_utf8(out, cad::CodePage::Cp850) == text;
}

std::string existing_name(const std::string& name) { return cad::resolve_existing(name); }
bool replace_file(const std::string& replacement, const std::string& target) {
    return cad::replace_file(replacement, target);
}
volatile std::sig_atomic_t* install_cancel() { return cad::install_cancel_handler(); }

struct Writer {
    cad::ElementWriter w;
};
void WriterDeleter::operator()(Writer* w) const noexcept { delete w; }

// The nothrow new gives null on shortage, as adapter.h promises. A failed writer_allocate also
// gives null, and the unique_ptr then frees the half-made Writer. The writer's messages go to
// stderr.
WriterPtr make_writer() {
    WriterPtr w(new (std::nothrow) Writer);
    if (!w || !cad::writer_allocate(w->w)) return nullptr;
    w->w.log = stderr;
    return w;
}

// Zeroes the reference and point counts, so that nothing from the previous element carries over.
// It must come before writer_reference and writer_point for each element.
void writer_begin(Writer& w, std::FILE* file, std::string_view code) {
    w.w.file = file;
    w.w.ref_count = 0;
    w.w.point_count = 0;
    cad::set_code(w.w, code);
}

bool writer_reference(Writer& w, std::int16_t table, std::int32_t record, std::string_view code) {
    return cad::add_reference(w.w, table, record, code);
}

void writer_point(Writer& w, long slot, std::int32_t x, std::int32_t y, std::int32_t z) {
    cad::set_point(w.w, slot, x, y, z);
}

// point_count is set before the put, so the writer knows how many of the slots filled by
// writer_point belong to this line.
void writer_put_line(Writer& w, long points) {
    w.w.point_count = points;
    cad::put_line_element(w.w, points);
}

void writer_put_text(Writer& w, std::string_view text, std::int32_t height, std::int32_t angle) {
    cad::set_text(w.w, text);
    cad::put_text_element(w.w, height, angle);
}

}  // namespace g2v
