// ponrotulos.cpp - the label loader: texts of chosen text elements into a field of the records they reference.
#include "ponrotulos/ponrotulos.h"

#include "kernel/output_file.h"

#include <new>

#include "kernel/codetable.h"

namespace cad {

namespace {

// Stores the element's text into the field of every record of the table
// that the element references.
void load_labels(PonRotulosRun& run, const PonRotulosArgs& args, const Element& e) {
    std::string_view text = element_text(e);
    for (int i = 0; i < e.ref_count; ++i) {
        if (ref_table(e, i) != run.table.table_number) continue;
        long n = dbf_find_record(run.table, ref_record(e, i));
        if (n <= 0) continue;
        // The search left record n in the buffer: put the text and write it
        // back (through the table's block cache, written out by dbf_flush).
        if (dbf_put_field(run.table, args.campo, text, 'S') == 0 && dbf_write_record(run.table, n) == n)
            ++run.updated;
        if (run.table.io_error != 0) return;
    }
}

}  // namespace

bool ponrotulos_code_match(std::string_view code, std::string_view codigo) { return wildcard_match(code, codigo); }

namespace {

long load(const PonRotulosArgs& args, std::FILE* out) {
    PonRotulosRun run;
    run.out = out;

    File f = open_existing(args.element_file, "r+b");
    if (!f) {
        std::fprintf(out, "No se puede abrir el archivo... %s\n", args.element_file.c_str());
        return -1;
    }
    allocate_element_buffers(run.buffers);
    reader_open(run.reader, std::move(f));

    if (name_leaves_folder(args.tabla)) {
        std::fprintf(out, "Nombre de tabla no valido >%s<: debe estar en el directorio de la base de datos\n",
                     args.tabla.c_str());
        return -1;
    }
    run.table.directory = args.dir_tablas;
    run.table.file_name = args.tabla;
    // Field writes stay in the table's block cache until the block changes or the run ends.
    run.table.batched = true;
    if (int opened = dbf_open(run.table); opened != 0) {
        std::fprintf(out, "No se pudo abrir la based de datos %s%s\n", args.dir_tablas.c_str(), args.tabla.c_str());
        if (opened == -2) std::fprintf(out, "%s\n", dbf_busy_text(run.table).c_str());
        return opened == -2 ? -2 : -1;
    }
    run.catalog.directory = args.dir_tablas;
    run.catalog.file_name = kDbfCatalogName;
    if (dbf_catalog_number(run.catalog, run.table) != 1) {
        std::fprintf(out, "Error la tabla %s no esta en el catalogo ", args.tabla.c_str());
        return -1;
    }
    if (dbf_put_field(run.table, args.campo, "", 'S') == -1) {
        std::fprintf(out, "El campo %s no esta en la tabla %s\n", args.campo.c_str(), args.tabla.c_str());
        return -1;
    }

    // A cut last element is not used: its references may be missing.
    Hooks no_front_end;
    walk_elements(run.reader, run.buffers, no_front_end, out, args.element_file, [&](const Element& e) {
        if (run.table.io_error == 0 && e.kind == 'T' && e.marker == '=' && ponrotulos_code_match(e.code, args.codigo))
            load_labels(run, args, e);
    });
    // A field write that did not reach the file is not a success.
    if (dbf_flush(run.table) != 0) {
        std::fprintf(out, "%s\n", dbf_write_error_text(run.table).c_str());
        return -2;
    }
    return run.updated;
}

}  // namespace

long ponrotulos_run(const PonRotulosArgs& args, std::FILE* out) {
    try {
        return load(args, out);
    } catch (const std::bad_alloc&) {
        std::fprintf(out, "Insuficiente memoria disponible \n\n");
        return -1;
    }
}

}  // namespace cad
