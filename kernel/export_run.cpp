// export_run.cpp - sheet list, header and sheet records, and the export run skeleton.
#include "kernel/export_run.h"

#include <cerrno>
#include <cstring>
#include <new>

namespace cad {

bool read_header_line(std::FILE* sheets, std::string& header) {
    LineRead r = read_text_line(sheets, header);
    if (r == LineRead::End) return false;
    if (header.size() > kRecordSize) header.resize(kRecordSize);
    return true;
}

bool read_sheet_line(std::FILE* sheets, std::string& line) {
    if (read_text_line(sheets, line) != LineRead::Line) return false;
    if (line.size() > kRecordSize) line.resize(kRecordSize);
    return true;
}

void header_scale(std::string_view header, std::FILE* log, int& huso, int& escala) {
    huso = static_cast<int>(parse_long(columns(header, 63, 2)));
    escala = static_cast<int>(parse_long(columns(header, 69, 5)));
    if (huso < 28 || huso > 31) std::fprintf(log, "ERROR HUSO FUERA DE RANGO %d\n\n", huso);
    if (escala != 500 && escala != 1000 && escala != 2000 && escala != 5000)
        std::fprintf(log, "ERROR ESCALA FUERA DE RANGO %d\n\n", escala);
}

bool element_file_base(char modalidad, std::string_view sheet_line, std::string& base) {
    if (modalidad == 'R')
        base = std::string(columns(sheet_line, 2, 8));
    else if (modalidad == 'U')
        base = std::string(columns(sheet_line, 4, 8));
    else
        return false;
    return true;
}

bool write_record80(std::FILE* out, std::string_view text) {
    char rec[kRecordSize];
    std::size_t n = std::min(text.size(), kRecordSize);
    std::memcpy(rec, text.data(), n);
    std::memset(rec + n, ' ', kRecordSize - n);
    return std::fwrite(rec, 1, kRecordSize, out) == kRecordSize;
}

bool write_count_record(std::FILE* out, long pos, std::string_view record, long count, bool zero_padded) {
    char rec[kRecordSize + 1];
    std::size_t n = std::min<std::size_t>(record.size(), 74);
    std::memcpy(rec, record.data(), n);
    std::memset(rec + n, ' ', 74 - n);
    std::snprintf(rec + 74, 7, zero_padded ? "%06ld" : "%6ld", count);
    if (std::fseek(out, pos, SEEK_SET) != 0) return false;
    return std::fwrite(rec, 1, kRecordSize, out) == kRecordSize;
}

void log_wide_value(std::FILE* log, const char* code, long x, long y) {
    std::fprintf(log, "Error valor demasiado ancho para el registro, no se escribe %s %ld %ld\n", code, x, y);
}

bool emit_record(ExportRun& run, const char* record, int length, const char* code, long x, long y) {
    if (length != static_cast<int>(kRecordSize)) {
        log_wide_value(run.log.get(), code, x, y);
        return false;
    }
    std::fwrite(record, 1, kRecordSize, run.out.get());
    ++run.sheet_count;
    ++run.record_total;
    return true;
}

void write_sheet_count(ExportRun& run, bool zero_padded) {
    std::FILE* out = run.out.get();
    long end_pos = std::ftell(out);
    write_count_record(out, run.sheet_record_pos, run.sheet_line, run.sheet_count, zero_padded);
    // A sheet without records leaves its place to the next sheet record.
    std::fseek(out, run.sheet_count != 0 ? end_pos : run.sheet_record_pos, SEEK_SET);
}

namespace {

RunEnd cannot_open(const ExportProgram& program, Hooks& hooks, std::string_view name) {
    message_box(hooks, std::string(program.open_box).append(name).append(program.open_box_end));
    return RunEnd::EndedEarly;
}

RunEnd cannot_write(Hooks& hooks, const OutputFile& f, const std::string& name) {
    message_box(hooks, format("No se puede escribir el archivo  %s\n", output_failure(f, name).c_str()));
    return RunEnd::EndedEarly;
}

// An element file or error-marker file of a sheet that cannot be opened.
void cannot_open_sheet_file(ExportRun& run, const char* box, const std::string& name, bool logged) {
    message_box(*run.hooks, std::string(box) + name + "\n");
    if (logged) std::fprintf(run.log.get(), "Error no se puede abrir el archivo... %s\n", name.c_str());
}

// Says which output could not be written and why; the run then drops what
// it wrote and the old files stay.
void write_failure(ExportRun& run, const OutputFile& f) {
    cannot_write(*run.hooks, f, f.final_name);
    run.write_failed = true;
}

// A write that failed on the way ends the run at once.
bool output_failed(ExportRun& run) {
    for (OutputFile* f : {&run.out, &run.log, &run.markers, run.side_output}) {
        if (!f || !*f || !std::ferror(f->get())) continue;
        if (f->error == 0) f->error = errno ? errno : EIO;
        write_failure(run, *f);
        return true;
    }
    return false;
}

// Moves the sheet's error-marker file into place; false when it could not be written.
bool close_markers(ExportRun& run) {
    if (!run.markers || close_checked(run.markers)) return true;
    write_failure(run, run.markers);
    return false;
}

// Converts the elements of one opened element file; false when the run is to stop.
bool convert_sheet(const ExportProgram& program, ExportRun& run, File element_file) {
    Hooks& hooks = *run.hooks;
    std::FILE* log = run.log.get();
    status_line(hooks, format("Leyendo el fichero  %s", run.element_file.c_str()));
    std::fprintf(log, "%s%s\n", program.opened_log, run.element_file.c_str());
    std::fseek(run.out.get(), 0, SEEK_END);
    progress_start(hooks, element_file.get());
    run.sheet_count = 0;

    ElementReader reader;
    reader_open(reader, std::move(element_file));
    WalkEnd end = walk_elements(reader, run.buffers, hooks, log, run.element_file, [&](const Element& e) {
        if (program.element) return program.element(run, e);
        // Unmarked elements and kinds other than lines and texts are ignored whole.
        if (e.marker != '=' || (e.kind != 'C' && e.kind != 'T')) return true;
        code_check(run.codes, e, log);
        program.convert(run, e);
        return true;
    });
    reader.file.reset();
    if (!close_markers(run)) return false;
    if (end != WalkEnd::Done) {
        if (end == WalkEnd::Stopped && program.count_stopped_sheet)
            write_sheet_count(run, program.zero_padded_counts);
        return false;
    }
    progress_reset(hooks);
    if (program.clear_status_each_sheet) status_line(hooks, "");
    write_sheet_count(run, program.zero_padded_counts);
    return true;
}

// Writes each sheet line's record and converts its element file; false when
// the run stopped early.
bool convert_sheets(const ExportProgram& program, ExportRun& run) {
    Hooks& hooks = *run.hooks;
    std::string base;
    while (read_sheet_line(run.sheets.get(), run.sheet_line)) {
        if (!element_file_base(run.modalidad, run.sheet_line, base)) {
            // A control byte (a NUL would cut the text) is shown as '?'.
            auto m = static_cast<unsigned char>(run.modalidad);
            message_box(hooks, format("Error en la cabecera: modalidad '%c' no es U ni R, no se leen las hojas",
                                      m < 0x20 || m == 0x7F ? '?' : run.modalidad));
            return false;
        }
        if (name_leaves_folder(base)) {
            message_box(hooks, format("Nombre de fichero no valido >%s<: debe quedar en la carpeta del trabajo\n",
                                      base.c_str()));
            return false;
        }
        if (program.before_sheet && !program.before_sheet(run)) return false;
        std::FILE* out = run.out.get();
        run.sheet_record_pos = std::ftell(out);
        write_record80(out, run.sheet_line);
        if (run.escala == 1000 && !sheet_origin_cm(hooks, columns(run.sheet_line, 2, 10), run.ox, run.oy))
            return false;
        if (program.begin_sheet) program.begin_sheet(run);
        if (program.marker_box) {
            std::string marker_file = base + "." + program.kind;
            if (!output_create(run.markers, marker_file)) {
                // The sheet keeps its record as written; the next one follows it.
                cannot_open_sheet_file(run, program.marker_box, marker_file, program.marker_failure_logged);
                continue;
            }
        }
        run.element_file = base + ".bin";
        File element_file = open_existing(run.element_file, "r+b");
        if (!element_file) {
            cannot_open_sheet_file(run, program.element_box, run.element_file, true);
            if (!close_markers(run)) return false;  // an error-marker file stays, empty
            continue;
        }
        if (!convert_sheet(program, run, std::move(element_file)) || output_failed(run)) return false;
    }
    return true;
}

// The end of puntos, textos and superficies: the record total into the
// header, and a checked close of the output and the log.
RunEnd finish_output(const ExportProgram& program, ExportRun& run, bool completed) {
    if (!completed) return RunEnd::EndedEarly;
    Hooks& hooks = *run.hooks;
    const std::string out_name(1, program.kind);
    status_line(hooks, "");
    std::FILE* out = run.out.get();
    long end_pos = std::ftell(out);
    bool out_ok = end_pos >= 0 && truncate_file(out, end_pos) &&
                  write_count_record(out, 0, run.header, run.record_total, program.zero_padded_counts);
    // A write that failed on the way (a full disk) must not pass for a finished file.
    if (!out_ok) {
        if (run.out.error == 0) run.out.error = errno ? errno : EIO;
        output_discard(run.out);
    }
    if (!close_checked(run.out) || !out_ok) return cannot_write(hooks, run.out, out_name);
    if (!close_checked(run.log)) return cannot_write(hooks, run.log, out_name + ".err");
    return RunEnd::Completed;
}

RunEnd export_sheets(const ExportProgram& program, ExportRun& run, std::string_view sheet_list) {
    Hooks& hooks = *run.hooks;
    const std::string out_name(1, program.kind);

    load_code_table(run.codes, hooks);
    if (program.prepare && !program.prepare(run)) return RunEnd::EndedEarly;
    allocate_element_buffers(run.buffers);
    if (!output_create(run.log, out_name + ".err")) return cannot_open(program, hooks, out_name + ".err");
    if (program.open_side_files && !program.open_side_files(run)) return RunEnd::EndedEarly;
    run.sheets = open_existing(sheet_list, "r");
    if (!run.sheets) return cannot_open(program, hooks, sheet_list);
    if (!program.own_outputs) {
        if (!output_create(run.out, out_name)) return cannot_open(program, hooks, out_name);
    }
    if (program.after_open) program.after_open(run);

    if (!read_header_line(run.sheets.get(), run.header)) {
        message_box(hooks, format("El archivo DbVexo %.*s est\xE1 vac\xEDo", static_cast<int>(sheet_list.size()),
                                  sheet_list.data()));
        return RunEnd::EndedEarly;
    }
    if (run.header.empty()) run.header.push_back(' ');
    run.header[0] = program.kind;
    if (!program.own_outputs) write_record80(run.out.get(), run.header);
    run.modalidad = run.header.size() > 1 ? run.header[1] : ' ';
    header_scale(run.header, run.log.get(), run.huso, run.escala);

    bool completed = (!program.after_header || program.after_header(run)) && convert_sheets(program, run);
    if (run.write_failed) {
        // What a run whose writes failed wrote is dropped; the log stays.
        output_discard(run.out);
        output_discard(run.markers);
        if (run.side_output) output_discard(*run.side_output);
        completed = false;
    }
    return program.finish ? program.finish(run, completed) : finish_output(program, run, completed);
}

}  // namespace

RunEnd run_export(const ExportProgram& program, ExportRun& run, std::string_view sheet_list) {
    try {
        return export_sheets(program, run, sheet_list);
    } catch (const std::bad_alloc&) {
        message_box(*run.hooks, "Insuficiente memoria");
        return RunEnd::EndedEarly;
    }
}

RunEnd run_export(const ExportProgram& program, Hooks& hooks, std::string_view sheet_list) {
    ExportRun run;
    run.hooks = &hooks;
    return run_export(program, run, sheet_list);
}

}  // namespace cad
