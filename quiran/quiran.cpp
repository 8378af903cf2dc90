// quiran.cpp - the import run: checks and resources, header listing, sheet records, the per-sheet loop.
#include "quiran/quiran.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <new>

#include "quiran/run.h"

namespace cad {

namespace {

// Longest record length accepted: records are read whole up to it.
constexpr long kMaxRecordLength = 4096;

// Maps the header's first character to the name listed for the file kind. Any other character
// gives nullptr, which read_header and import_kind both treat as an unknown file.
const char* kind_name(char kind) {
    switch (kind) {
        case 'T': return "FICHERO de Tramos";
        case 'S': return "FICHERO de Superficies";
        case 'P': return "FICHERO de Puntos";
        case 'X': return "FICHERO de teXtos";
        case 'A': return "FICHERO de Atributos";
        default: return nullptr;
    }
}

struct Characteristic {
    const char* code;
    const char* listed;
};
// Entries are matched in order against columns 3 and 4 of the header. The blank pair is an entry
// of its own, so a header with blanks there still finds a line to list.
constexpr Characteristic kCharacteristics[] = {
    {"P5", "Plano urb. E 1/500"},  {"P1", "Plano urb. E 1/1000"}, {"P2", "Plano urb. E 1/2000"},
    {"OR", "Ortofoto r\xA3stica"}, {"D2", "Diseminado E 1/2000"}, {"D5", "Diseminado E 1/5000"},
    {"  ", "Modalidad distinta"},  {"O5", "Ortofoto   E 1/5000"}, {"O2", "Ortofoto   E 1/2000"},
    {"O1", "Ortofoto   E 1/1000"},
};

void box(QuiranRun& run, const std::string& text) { message_box(*run.hooks, text, CodePage::Cp850); }

// Reads and lists the header record; false ends the run.
bool read_header(QuiranRun& run) {
    // Rewinding the reader and zeroing the position lets the surfaces import call this again
    // before its second pass and read again from the first record.
    std::FILE* f = run.exchange.get();
    std::int64_t size = file_length(f);
    reader_rewind(run.exchange_reader);
    run.position = 0;
    // When the file length cannot be found it comes back negative, and the progress bar then
    // starts at 0.
    progress_start(*run.hooks, size < 0 ? 0 : size);
    if (!read_record(run)) {
        box(run, format("El fichero de catastro %s est\xA0 vac\xA1o", run.exchange_name.c_str()));
        return false;
    }
    log_record(run, "", true);
    std::string_view h = rec(run);
    // kind and modalidad are the first two header characters. Later, modalidad picks the
    // sheet-record layout and the label fields of the surfaces reader.
    run.kind = first_char(run);
    run.modalidad = h.size() > 1 ? h[1] : ' ';
    // escala is passed on to the readers; total bounds how many element records per_sheet_loop
    // reads over all sheets.
    run.escala = parse_long(columns(h, 69, 5));
    run.total = parse_long(columns(h, 75, 6));

    list(run, "TERMINO MUNICIPAL=" + std::string(columns(h, 21, 26)));
    list(run, format("Codigo Gerencia=%s  Codigo Municipio=%s", std::string(columns(h, 6, 3)).c_str(),
                     std::string(columns(h, 9, 3)).c_str()));
    list(run, format("Total bloques=%d  Numero de bloque=%d", static_cast<int>(parse_long(columns(h, 16, 2))),
                     static_cast<int>(parse_long(columns(h, 18, 2)))));
    list(run, format("Clave Empresa=%-7s Fecha edicion=%s", std::string(columns(h, 48, 7)).c_str(),
                     std::string(columns(h, 56, 7)).c_str()));
    list(run, format("Huso geografico=%2d  Escala=1/%ld", static_cast<int>(parse_long(columns(h, 63, 2))),
                     run.escala));
    list(run, format("Numero total de elementos=%ld", run.total));

    // Only blank, R and U are known; any other modalidad is listed as an error and ends the run.
    switch (run.modalidad) {
        case ' ': list(run, "Otras modalidades"); break;
        case 'R': list(run, "R\xA3stica+Diseminado"); break;
        case 'U': list(run, "Urbana"); break;
        default: list(run, format("!Error modalidad desconocida >%c<", run.modalidad)); return false;
    }
    std::string_view ch = columns(h, 3, 2);
    // A known characteristic ends the header with true without listing the kind's name. Only when
    // none matches is the kind checked here, and an unknown kind then ends the run.
    for (const Characteristic& c : kCharacteristics) {
        if (ch == c.code) {
            list(run, c.listed);
            return true;
        }
    }
    list(run, "Caracteristica de modalidad desconocida\n");
    if (const char* name = kind_name(run.kind)) {
        list(run, name);
        return true;
    }
    list(run, "FICHERO Desconocido");
    return false;
}

// Says that an output of the run could not be written, and why.
void write_failure(QuiranRun& run, const OutputFile& f, std::string_view name) {
    box(run, format("Error al escribir %s\n", output_failure(f, name).c_str()));
}

// Closes the current sheet's element file: a whole sheet moves into place,
// one left incomplete is dropped and the old file stays. False when the new
// file could not be written.
bool close_element_file(QuiranRun& run, bool whole) {
    // The writer loses its file first, so no later element goes to a file that is being closed or
    // dropped.
    run.writer.file = nullptr;
    // With no open file there is nothing to close: before the first sheet, or during the first
    // surfaces pass.
    if (!run.element_file) return true;
    if (!whole) {
        output_discard(run.element_file);
        return true;
    }
    if (close_checked(run.element_file)) return true;
    write_failure(run, run.element_file, run.element_name);
    return false;
}

// The body of the run by the file kind; false when the run ended early.
bool import_kind(QuiranRun& run) {
    Hooks& hooks = *run.hooks;
    // The kind is checked again because read_header returns true on a known characteristic
    // whatever the kind is.
    const char* name = kind_name(run.kind);
    if (!name) {
        box(run, "FICHERO Desconocido");
        return false;
    }
    status_line(hooks, name);
    switch (run.kind) {
        case 'P': return per_sheet_loop(run, points_record);
        case 'X': return per_sheet_loop(run, texts_record);
        case 'T': return read_segments(run);
        // Surfaces are read twice. The first pass numbers every parcel and sort_parcels builds the
        // sorted index. read_header then rewinds the file, so the second pass writes labels and
        // parcel records from the start.
        case 'S': {
            run.surfaces_pass = 1;
            if (!per_sheet_loop(run, surfaces_first_pass)) return false;
            run.surfaces_pass = 2;
            sort_parcels(run);
            std::string count = format("Numero de parcelas =%ld", static_cast<long>(run.parcel_count));
            list(run, count);
            status_line(hooks, count);
            return read_header(run) && per_sheet_loop(run, surfaces_second_pass);
        }
        default: return true;  // 'A': nothing is read
    }
}

}  // namespace

bool read_record(QuiranRun& run) {
    // position grows by what the reader reports as consumed, so the progress bar follows bytes of
    // the file rather than the record length.
    bool got = read_piece(run.exchange_reader, run.record_length, run.record);
    run.position += run.record.consumed;
    return got;
}

char first_char(const QuiranRun& run) {
    if (!run.record.text.empty()) return run.record.text[0];
    // An empty record tells a bare line end ('\n') from nothing read ('\0'). Callers that test for
    // '/' or '*' reject both.
    return run.record.line_end ? '\n' : '\0';
}

std::int32_t field_number(std::string_view record, std::size_t col, std::size_t len) {
    return parse_i32(columns(record, col, len));
}

void update_progress(QuiranRun& run) { progress_update(*run.hooks, run.position); }

void log_record(QuiranRun& run, const char* prefix, bool line_end) {
    std::string_view r = rec(run);
    std::fputs(prefix, run.log.get());
    std::fwrite(r.data(), 1, r.size(), run.log.get());
    if (line_end) std::fputc('\n', run.log.get());
}

void list(QuiranRun& run, std::string_view line) { info_line(*run.hooks, line, CodePage::Cp850); }

bool sheet_record(QuiranRun& run) {
    Hooks& hooks = *run.hooks;
    char c = first_char(run);
    // Each sheet starts with a record beginning with '/'. Anything else there is logged and ends
    // the run.
    if (c != '/') {
        box(run, format("!Error el primer caracter del segundo registro es <%c>", c));
        log_record(run, "", false);
        return false;
    }
    std::string_view r = rec(run), base;
    // Urban sheet records carry a 10-character name whose last 8 characters are the file base;
    // rural ones carry an 8-character name whose last 3 are. For example, a rural sheet 30SVK1234N
    // lists as PLANO=30SVK123 and, for a points file, writes 123.P.
    if (run.modalidad == 'U') {
        run.sheet_name = std::string(columns(r, 2, 10));
        base = columns(r, 4, 8);
    } else if (run.modalidad == 'R') {
        run.sheet_name = std::string(columns(r, 2, 8));
        base = columns(r, 7, 3);
    } else {
        box(run, "!Error modalidad en blanco: los planos no tienen nombre de fichero");
        return false;
    }
    // sheet_done starts false here; per_sheet_loop sets it only when every announced element was
    // read.
    run.sheet_elements = parse_long(columns(r, 75, 6));
    run.sheet_done = false;
    list(run, format("PLANO=%s  Numero elementos=%-7ld", run.sheet_name.c_str(), run.sheet_elements));
    // The previous sheet's file is closed under its own name before the new one is taken.
    if (!close_element_file(run, true)) return false;
    // The extension is the kind character, so the exports of one sheet land in base.T, base.P,
    // base.X and base.S.
    run.element_base = std::string(base);
    run.element_name = run.element_base + "." + run.kind;

    // A base holding a slash, backslash or NUL byte, or a name that would leave the working
    // folder, ends the run before anything is opened.
    if (run.element_base.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos ||
        name_leaves_folder(run.element_name)) {
        box(run, format("Nombre de plano no valido >%s<\n", run.element_name.c_str()));
        return false;
    }
    run.element_target = resolve_existing(run.element_name);
    struct stat st;
    // The second surfaces pass writes the sheets the first pass asked about.
    if (run.surfaces_pass != 2 && ::stat(run.element_target.c_str(), &st) == 0 && st.st_size > 0) {
        std::string warn = format("El PLANO %s ya existe se SOBRESCRIBE", run.element_name.c_str());
        list(run, warn);
        if (!question_box(hooks, warn + "\nCONTINUAR ?", CodePage::Cp850)) return false;
    }
    // The first surfaces pass only checks the name and logs the record. No file is created, so
    // close_element_file finds nothing to move.
    if (run.surfaces_pass == 1) {
        log_record(run, "", true);
        return true;
    }
    // The new file is written beside the target; the old file stays until close_element_file moves
    // the new one into place.
    if (!output_create(run.element_file, run.element_target)) {
        box(run, format("No se puede abrir %s\n", run.element_name.c_str()));
        return false;
    }
    run.writer.file = run.element_file.get();
    log_record(run, "", true);
    return true;
}

// A failed element or log write ends the run at once: the sheet keeps its old
// file and the message names the file and the reason.
bool write_failed(QuiranRun& run) {
    // The writer's error code is copied into the element file, so output_failure reports that code
    // under the element file's name.
    if (run.writer.error != 0) {
        run.element_file.error = run.writer.error;
        write_failure(run, run.element_file, run.element_name);
        return true;
    }
    if (std::ferror(run.log.get())) {
        // An errno of 0 is reported as EIO. log_failure_said keeps the close in import_exchange
        // from reporting the log a second time.
        run.log.error = errno ? errno : EIO;
        run.log_failure_said = true;
        write_failure(run, run.log, "QUIRAN.ERR");
        return true;
    }
    return false;
}

bool per_sheet_loop(QuiranRun& run, RecordHandler handler) {
    // read counts element records over all sheets against the header's total; sheet records are
    // not counted. With total 2 and one sheet of 2 elements, the outer loop runs once.
    long read = 0;
    while (read < run.total) {
        update_progress(run);
        // The end of the file ends the loop with true, even when fewer than total elements were
        // read.
        if (!read_record(run)) break;
        if (!sheet_record(run)) return false;
        long n = 0;
        while (n < run.sheet_elements) {
            // Cancel is checked before each element is read and ends the run with false.
            if (!go_on(run)) return false;
            // The end of the file inside a sheet leaves n short of the announced count, so
            // sheet_done is false for that sheet.
            if (!read_record(run)) break;
            ++n;
            // Write errors are checked after every record, so a failing write ends the run at the
            // record that failed.
            if (!handler(run) || write_failed(run)) return false;
            update_progress(run);
        }
        run.sheet_done = n == run.sheet_elements;
        list(run, format("Elementos leidos=%-7ld", n));
        read += n;
    }
    return true;
}

namespace {

RunEnd import_exchange(Hooks& hooks, const QuiranOptions& options) {
    QuiranRun run;
    run.hooks = &hooks;
    // A parse result of -1 takes the default of 80 characters; any other value must lie in
    // 1..kMaxRecordLength.
    long length = parse_long(options.record_length);
    if (length == -1) length = 80;
    if (length < 1 || length > kMaxRecordLength) {
        box(run, format("Longitud registro no valida: %s", options.record_length.c_str()));
        return RunEnd::EndedEarly;
    }
    run.record_length = static_cast<std::size_t>(length);

    run.exchange_name = options.exchange;
    run.exchange = open_existing(options.exchange, "r");
    if (!run.exchange) {
        box(run, format("No se puede abrir el fichero de catastro %s", options.exchange.c_str()));
        return RunEnd::EndedEarly;
    }
    // A failed reader start is treated as lack of memory and reaches the catch in quiran_import.
    if (!reader_start(run.exchange_reader, run.exchange.get())) throw std::bad_alloc();
    // QUIRAN.ERR is created before the database checks, so an error found before this point leaves
    // no log.
    if (!output_create(run.log, "QUIRAN.ERR")) {
        box(run, "No se puede crear el fichero QUIRAN.ERR");
        return RunEnd::EndedEarly;
    }
    if (options.db_directory.empty()) {
        box(run, "Falta directorio Base de Datos");
        return RunEnd::EndedEarly;
    }
    DbfTable catalog;
    catalog.directory = options.db_directory;
    catalog.file_name = kDbfCatalogName;
    run.table.directory = options.db_directory;
    run.table.file_name = options.table;
    if (name_leaves_folder(options.table)) {
        box(run, format("Nombre de tabla no valido >%s<: debe estar en el directorio de la base de datos",
                        options.table.c_str()));
        return RunEnd::EndedEarly;
    }
    // Any result other than 1 ends the run. The message tells a catalog that cannot be opened from
    // a table the catalog lacks.
    if (dbf_catalog_number(catalog, run.table) != 1) {
        // The run has no message of its own here: say what is missing.
        std::string path = options.db_directory + "/" + kDbfCatalogName;
        std::string reason = open_failure_reason(path);
        if (!reason.empty())
            explain(hooks, format("No se puede abrir el cat\xA0logo %s: %s", path.c_str(), reason.c_str()), CodePage::Cp850);
        else
            explain(hooks, format("La tabla %s no est\xA0 en el cat\xA0logo %s", options.table.c_str(), path.c_str()),
                    CodePage::Cp850);
        return RunEnd::EndedEarly;
    }
    // table_number goes into every parcel reference the writer adds.
    run.table_number = static_cast<std::int16_t>(run.table.table_number);
    // Parcel records go out in batches, each followed by the header count.
    run.table.batched = true;
    // A result of -2 gets the table's busy text; any other failure gets a general message.
    if (int opened = dbf_open(run.table); opened != 0) {
        box(run, opened == -2 ? dbf_busy_text(run.table) : std::string("Error al abrir la base de datos"));
        return RunEnd::EndedEarly;
    }
    // A translation table with no entries ends the run, just as a file that cannot be opened does.
    if (load_translation_table(run.tab, hooks, run.log.get()) == 0) {
        std::string reason = open_failure_reason("QUIRAN.TAB");
        if (!reason.empty())
            explain(hooks, format("No se puede abrir QUIRAN.TAB en %s: %s", current_directory().c_str(), reason.c_str()),
                    CodePage::Cp850);
        else
            explain(hooks, "QUIRAN.TAB no tiene ninguna entrada", CodePage::Cp850);
        return RunEnd::EndedEarly;
    }
    writer_allocate(run.writer);
    run.writer.log = run.log.get();

    bool completed = read_header(run) && import_kind(run);

    // The appended records are the run's result: one that could not be
    // written whole ends it early (a failed append already said so).
    int table_error = run.table.io_error;
    // io_error is read before the flush: when an append had already failed and been reported, the
    // flush failure is not boxed again.
    if (dbf_flush(run.table) != 0) {
        if (table_error == 0) box(run, dbf_write_error_text(run.table));
        completed = false;
    }
    dbf_close(run.table);
    status_line(hooks, "");
    progress_reset(hooks);
    // A sheet cut by a bad record or a failed write keeps its old file; Cancel
    // keeps what was read.
    if (!close_element_file(run, completed || run.sheet_done || !may_go_on(hooks))) completed = false;
    if (!close_checked(run.log)) {
        if (!run.log_failure_said) write_failure(run, run.log, "QUIRAN.ERR");
        completed = false;
    }
    run.exchange.reset();
    // Repeated parcels do not end the run early; they are reported once all files are closed.
    if (run.repeated_parcel) box(run, "!ERROR! HAY PARCELAS REPETIDAS\nNO OLVIDE ORDENAR LA BASE DE DATOS");
    return completed ? RunEnd::Completed : RunEnd::EndedEarly;
}

}  // namespace

RunEnd quiran_import(Hooks& hooks, const QuiranOptions& options) {
    // Lack of memory anywhere in the run, including a failed reader start, ends the run with a
    // message and EndedEarly.
    try {
        return import_exchange(hooks, options);
    } catch (const std::bad_alloc&) {
        message_box(hooks, "Sin memoria", CodePage::Cp850);
        return RunEnd::EndedEarly;
    }
}

// For 125 seconds, 125 / 60 = 2 and 125 % 60 = 5, giving "Tiempo empleado  02:05".
std::string closing_text(long seconds) {
    return format("Fin del proceso\nTiempo empleado  %02ld:%02ld", seconds / 60, seconds % 60);
}

static std::int64_t steady_clock_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

RunEnd quiran_run(Hooks& hooks, const QuiranOptions& options) {
    // Whole seconds of a monotonic clock: a short run is 00:00 wherever the
    // second boundaries of the wall clock fall.
    std::int64_t (*clock)() = options.clock_ms ? options.clock_ms : steady_clock_ms;
    std::int64_t start = clock();
    RunEnd end = quiran_import(hooks, options);
    beep(hooks);
    // Milliseconds are truncated to whole seconds, so a run of 1999 ms shows 00:01.
    long elapsed = static_cast<long>((clock() - start) / 1000);
    info_box(hooks, closing_text(elapsed), CodePage::Cp850, "QUIRAN");
    return end;
}

}  // namespace cad
