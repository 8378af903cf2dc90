// export_run.h - sheet list, header and sheet records, and the export run skeleton.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "kernel/codetable.h"
#include "kernel/digits.h"
#include "kernel/element.h"
#include "kernel/frontend.h"
#include "kernel/output_file.h"
#include "kernel/sheet.h"

namespace cad {

constexpr std::size_t kRecordSize = 80;

/// How a run ended: through its last sheet, or early (a fatal condition or Cancel).
enum class RunEnd { Completed, EndedEarly };

/// Reads the header line of a sheet list, cut at 80 characters. A header
/// without a line end is taken whole. False when the file is empty.
bool read_header_line(std::FILE* sheets, std::string& header);
/// Reads the next sheet line, cut at 80; false at the end of the file (a last
/// line without a line end is not a sheet line).
bool read_sheet_line(std::FILE* sheets, std::string& line);

/// Huso (columns 63-64) and escala (69-73) of a header; logs their range errors.
void header_scale(std::string_view header, std::FILE* log, int& huso, int& escala);

/// Element-file name of a sheet line for the modalidad ('R' columns 2-9,
/// 'U' columns 4-11), without ".bin"; false for any other modalidad.
bool element_file_base(char modalidad, std::string_view sheet_line, std::string& base);

/// Writes `text` padded with blanks (or cut) to one 80-character record.
bool write_record80(std::FILE* out, std::string_view text);
/// Writes the first 74 characters of `record` and the count in columns 75-80
/// ("%6ld", or "%06ld" when zero_padded) at `pos`.
bool write_count_record(std::FILE* out, long pos, std::string_view record, long count, bool zero_padded);

/// The code and sequence columns that begin the data records of the exchange
/// files: "%02d%02d%02d%06ld" of group, subgroup, class and number.
inline void put_code_and_number(RecordWriter& w, const CodeSplit& c, long number) {
    put_zero(w, c.group, 2);
    put_zero(w, c.subgroup, 2);
    put_zero(w, c.cls, 2);
    put_zero(w, number, 6);
}

/// Log line for a record refused because a value does not fit its columns.
void log_wide_value(std::FILE* log, const char* code, long x, long y);

/// State of one export run, handed to the program's element conversion. A
/// program with state of its own (tramos, superficies) derives its run from
/// this one and finds it again in its hooks with a static_cast.
struct ExportRun {
    Hooks* hooks = nullptr;
    CodeTable codes;
    ElementBuffers buffers;
    File sheets;
    OutputFile log, out;
    OutputFile markers;  ///< the current sheet's error-marker file, for programs that write one
    OutputFile* side_output = nullptr;  ///< a further output of the program, checked with the others
    bool write_failed = false;  ///< a write failed: every output of the run keeps its old file
    std::string header;  ///< header record as written (kind letter in column 1)
    std::string sheet_line;
    std::string element_file;
    char modalidad = ' ';
    int huso = 0, escala = 0;
    long ox = 0, oy = 0;  ///< sheet origin in centimetres (escala 1000)
    long record_total = 0;
    long sheet_count = 0;
    long sheet_record_pos = 0;
    std::string scratch;  ///< working copy of a text, reused from element to element
};

/// What distinguishes one export program from another. The first three
/// fields describe puntos and textos; the rest default to their behaviour
/// and carry the stated differences of tramos and superficies.
struct ExportProgram {
    char kind;                ///< kind letter and output name ("P", "X")
    bool zero_padded_counts;  ///< "%06ld" counts instead of "%6ld"
    /// Conversion of a marked line or text element, after its code check.
    void (*convert)(ExportRun& run, const Element& e) = nullptr;

    /// Box texts for a log, sheet list or output that cannot be opened, and for
    /// an element file: the text, the file name, then `*_end`.
    const char* open_box = "No se puede abrir el archivo  ";
    const char* open_box_end = "\n";
    const char* element_box = "No se puede abrir el archivo... ";
    /// Log line of an opened element file, before its name and a line end.
    const char* opened_log = "Transformando el fichero.. ";
    /// Error-marker files: the sheet's element-file name with "." and the kind
    /// letter; the box text when one cannot be created (null: none is made),
    /// and whether that failure is also logged as an element file's is.
    const char* marker_box = nullptr;
    bool marker_failure_logged = false;
    bool own_outputs = false;            ///< no output `kind`: the program opens its own in after_header
    bool clear_status_each_sheet = false;
    bool count_stopped_sheet = false;    ///< Cancel still writes the current sheet's count back

    /// After the code table is loaded; false ends the run.
    bool (*prepare)(ExportRun& run) = nullptr;
    /// After the log is created, before the sheet list; false ends the run.
    bool (*open_side_files)(ExportRun& run) = nullptr;
    /// After the output is created, before the header is read.
    void (*after_open)(ExportRun& run) = nullptr;
    /// After the header is read, written and checked; false stops the run.
    bool (*after_header)(ExportRun& run) = nullptr;
    /// Before a sheet record is written; false stops the run.
    bool (*before_sheet)(ExportRun& run) = nullptr;
    /// After the sheet's origin, before its files are opened.
    void (*begin_sheet)(ExportRun& run) = nullptr;
    /// The whole element step of every element read, in place of the marked
    /// elements' code check and `convert`; false ends the run at once.
    bool (*element)(ExportRun& run, const Element& e) = nullptr;
    /// The end of the run, whether it went through every sheet or stopped
    /// after the header; null: the record total into the header and a checked
    /// close of the output and the log.
    RunEnd (*finish)(ExportRun& run, bool completed) = nullptr;
};

/// Runs the export of a sheet list into the program's exchange file and log.
RunEnd run_export(const ExportProgram& program, Hooks& hooks, std::string_view sheet_list);
/// The same over a run state prepared by the caller (its `hooks` set).
/// Allocation failure anywhere in the run ends it with "Insuficiente memoria".
RunEnd run_export(const ExportProgram& program, ExportRun& run, std::string_view sheet_list);

/// Writes the sheet count into the current sheet record; a sheet without
/// records leaves the output positioned on it, so the next record replaces it.
void write_sheet_count(ExportRun& run, bool zero_padded);

/// Writes one data record of exactly 80 characters and counts it; a record of
/// another length is refused with a log line and not counted.
bool emit_record(ExportRun& run, const char* record, int length, const char* code, long x, long y);

}  // namespace cad
