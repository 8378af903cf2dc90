// tramos.cpp - the segments export run: volumes, sheet records, segments and
// their coordinate records, error markers and the log.
#include "tramos/tramos.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include "tramos/marker.h"

namespace cad {

bool parse_code_selection(std::string_view text, std::vector<std::string>& codes, std::string& bad) {
    bool chosen[kLinearCodes.size()] = {};
    while (!text.empty()) {
        std::size_t comma = text.find(',');
        std::string_view entry = text.substr(0, comma);
        std::size_t i = 0;
        while (i < kLinearCodes.size() && entry != kLinearCodes[i]) ++i;
        if (i == kLinearCodes.size()) {
            bad.assign(entry);
            return false;
        }
        chosen[i] = true;
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
        if (text.empty()) {  // a trailing comma names an empty entry
            bad.clear();
            return false;
        }
    }
    codes.clear();
    for (std::size_t i = 0; i < kLinearCodes.size(); ++i)
        if (chosen[i]) codes.emplace_back(kLinearCodes[i]);
    return true;
}

std::int64_t size_limit_bytes(std::string_view size_text) {
    constexpr std::int64_t kMegabyte = 1048576;
    std::int64_t n = parse_long(size_text);
    if (n <= 0) return 0;
    if (n > INT64_MAX / kMegabyte) return INT64_MAX;
    return n * kMegabyte;
}

namespace {

MarkerPos first_point(const Element& e) {
    if (e.point_count == 0) return {};
    Point p = element_point(e, 0);
    return {p.x, p.y, true};
}

// Halfway between points k and k + 1 (from 1), k = point count / 2.
MarkerPos marker_position(const Element& e) {
    if (e.point_count == 0) return {};
    if (e.point_count == 1) return first_point(e);
    int k = e.point_count / 2;
    Point a = element_point(e, k - 1), b = element_point(e, k);
    return {static_cast<std::int32_t>((static_cast<std::int64_t>(a.x) + b.x) / 2),
            static_cast<std::int32_t>((static_cast<std::int64_t>(a.y) + b.y) / 2), true};
}

void log_position(TramosRun& run, const MarkerPos& at) {
    std::fprintf(run.log.get(), "%10.lf %10.2lf\n", at.x * 0.01, at.y * 0.01);
}

// The point count line and the position line, with a marker there.
void refuse_point_count(TramosRun& run, const Element& e, const MarkerPos& at) {
    std::fprintf(run.log.get(), "Error el codigo %s tiene %d puntos\n", e.code, e.point_count);
    log_position(run, at);
    mark(run, e, at);
}

// True when every value the segment writes fits its columns; otherwise logs
// the first that does not and marks the segment.
bool segment_fits(TramosRun& run, const Element& e, const MarkerPos& at) {
    for (int i = 0; i < e.point_count; ++i) {
        Point p = element_point(e, i);
        if (p.x < -9999999 || p.x > 99999999 || p.y < -99999999 || p.y > 999999999 || p.z < -999999 ||
            p.z > 9999999) {
            log_wide_value(run.log.get(), e.code, p.x, p.y);
            mark(run, e, at);
            return false;
        }
    }
    for (int i = 0; i < e.ref_count; ++i) {
        if (ref_table(e, i) == 1 && ref_record(e, i) < -999999999) {
            log_wide_value(run.log.get(), e.code, at.x, at.y);
            mark(run, e, at);
            return false;
        }
    }
    return true;
}

void put_point(char* dst, int huso, const Point& p) {
    put_zero_padded(dst, huso, 2);
    put_zero_padded(dst + 2, p.x, 8);
    put_zero_padded(dst + 10, p.y, 9);
    put_zero_padded(dst + 19, p.z, 7);
}

void write_segment(TramosRun& run, const Element& e, const CodeSplit& c, const MarkerPos& at) {
    std::FILE* out = run.volume.get();
    run.segment_number = run.segment_number >= 999999 ? 1 : run.segment_number + 1;
    ++run.sheet_count;
    ++run.volume_segments;
    run.volume_bytes += kRecordSize;
    if (e.point_count == 0) mark(run, e, at);  // logs that it has no marker position

    RecordBlock block;
    block.out = out;
    char* rec = block_record(block);
    rec[0] = '*';
    put_zero_padded(rec + 1, c.group, 2);
    put_zero_padded(rec + 3, c.subgroup, 2);
    put_zero_padded(rec + 5, c.cls, 2);
    put_zero_padded(rec + 7, run.segment_number, 6);
    put_zero_padded(rec + 13, e.point_count, 4);
    std::memcpy(rec + 17, " 00", 3);
    std::memset(rec + 20, ' ', 23);
    own_attribute_step(run, e, c, at, rec);
    foreign_attribute_step(run, e, at, block);

    std::int32_t zmin = e.extent[kMinZ], zmax = e.extent[kMaxZ];
    if (zmin < 0 || zmax > 400000 || (c.group == 2 && zmin == 0)) {
        mark(run, e, at);
        std::fprintf(run.log.get(), "Entida con Z erronea %02d%02d%02d %1.2lf %1.2lf\n", c.group, c.subgroup, c.cls,
                     at.x * 0.01, at.y * 0.01);
    }

    for (int i = 0; i < e.point_count; i += 3) {
        rec = block_record(block);
        std::memset(rec, ' ', kRecordSize);
        for (int j = 0; j < 3 && i + j < e.point_count; ++j) put_point(rec + 26 * j, run.huso, element_point(e, i + j));
        run.volume_bytes += kRecordSize;
    }
    block_flush(block);
}

bool open_volume(TramosRun& run) {
    int number = run.volume_number + 1;
    std::string name = format("T.%d", number);
    if (!output_create(run.volume, name)) {
        message_box(*run.hooks, format("No se puede abrir el archivo  %s\n", name.c_str()));
        if (run.hooks->stop) *run.hooks->stop = 0;
        return false;
    }
    run.volume_number = number;
    run.volume_bytes = 0;
    run.volume_segments = 0;
    // Three-digit numbers keep their first two characters.
    char digits[12];
    std::snprintf(digits, sizeof digits, "%02d", number);
    run.header[17] = digits[0];
    run.header[18] = digits[1];
    write_record80(run.volume.get(), run.header);
    return true;
}

// Cuts the volume at the output position and writes its segment count into
// its header record; false when the volume could not be written whole.
bool close_volume(TramosRun& run) {
    std::FILE* out = run.volume.get();
    if (!out) return true;
    long end = std::ftell(out);
    bool ok = end >= 0 && truncate_file(out, end) && write_count_record(out, 0, run.header, run.volume_segments, false);
    if (!ok && run.volume.error == 0) run.volume.error = errno ? errno : EIO;
    if (!output_park(run.volume)) ok = false;
    if (!ok) {
        message_box(*run.hooks, format("No se puede escribir el archivo  %s\n",
                                       output_failure(run.volume, format("T.%d", run.volume_number)).c_str()));
        output_discard(run.volume);
    }
    run.closed_volumes.push_back(std::move(run.volume));
    return ok;
}

// Puts the number of volumes into columns 16-17 of every volume's header.
bool finish_volumes(TramosRun& run) {
    char total[12];
    std::snprintf(total, sizeof total, "%02d", run.volume_number);
    bool ok = true;
    int n = 0;
    for (OutputFile& f : run.closed_volumes) {
        std::string name = format("T.%d", ++n);
        if (f.temp_name.empty()) continue;  // a volume that failed, already reported
        char rec[kRecordSize];
        if (!output_reopen(f) || std::fread(rec, 1, kRecordSize, f.get()) != kRecordSize) {
            message_box(*run.hooks, format("No se puede abrir el archivo  %s\n", output_failure(f, name).c_str()));
            output_discard(f);
            ok = false;
            continue;
        }
        rec[15] = total[0];
        rec[16] = total[1];
        bool written = std::fseek(f.get(), 0, SEEK_SET) == 0 && std::fwrite(rec, 1, kRecordSize, f.get()) == kRecordSize;
        if (!written) {
            f.error = errno ? errno : EIO;
            output_discard(f);
        }
        if (!close_checked(f) || !written) {
            message_box(*run.hooks, format("No se puede escribir el archivo  %s\n", output_failure(f, name).c_str()));
            ok = false;
        }
    }
    run.closed_volumes.clear();
    return ok;
}


TramosRun& tramos(ExportRun& run) { return static_cast<TramosRun&>(run); }

// The header copy takes 80 columns; volume 1 opens and "A" gets its first line.
bool start_volumes(ExportRun& base) {
    TramosRun& run = tramos(base);
    run.header.resize(kRecordSize, ' ');
    if (!open_volume(run)) return false;
    attributes_start(run);
    return true;
}

// A sheet starts a new volume once the open one has passed the size limit.
bool split_volume(ExportRun& base) {
    TramosRun& run = tramos(base);
    if (run.volume_bytes <= run.size_limit) return true;
    return close_volume(run) && open_volume(run);
}

bool open_attributes_file(ExportRun& base) {
    TramosRun& run = tramos(base);
    if (!output_create(run.attrs, "A")) message_box(*run.hooks, "No se puede abrir el archivo de Atributos");
    return static_cast<bool>(run.attrs);
}

bool element_step(ExportRun& run, const Element& e) {
    tramos_element(tramos(run), e);
    return true;
}

// Volumes and the attributes file are finished however the sheets ended.
RunEnd finish_run(ExportRun& base, bool completed) {
    TramosRun& run = tramos(base);
    if (run.write_failed) {
        for (OutputFile& f : run.closed_volumes) output_discard(f);
        run.closed_volumes.clear();
    }
    if (!close_volume(run)) completed = false;
    if (!finish_volumes(run)) completed = false;
    if (!attributes_finish(run)) completed = false;
    status_line(*run.hooks, "");
    return completed ? RunEnd::Completed : RunEnd::EndedEarly;
}

// The segments run: volumes instead of one output, "A" beside them, an
// error-marker file ".T" per sheet, and counts written back even on Cancel.
const ExportProgram kTramos{
    .kind = 'T',
    .zero_padded_counts = false,
    .open_box_end = "",
    .marker_box = "No se puede abrir el archivo... ",
    .marker_failure_logged = true,
    .own_outputs = true,
    .clear_status_each_sheet = true,
    .count_stopped_sheet = true,
    .open_side_files = open_attributes_file,
    .after_header = start_volumes,
    .before_sheet = split_volume,
    .element = element_step,
    .finish = finish_run,
};

}  // namespace

void tramos_element(TramosRun& run, const Element& e) {
    // Elements of other kinds are ignored whole, as every reader does.
    if (e.marker != '=' || (e.kind != 'C' && e.kind != 'T')) return;
    run.unplaced_logged = false;
    std::FILE* log = run.log.get();
    MarkerPos first = first_point(e);
    if (code_check(run.codes, e, log)) mark(run, e, first);
    CodeSplit c = code_split(element_code(e));
    if (!is_segment_code(c)) return;

    if (e.kind == 'T') {
        std::fprintf(log, "Error texto en fichero tramos %s \n", e.code);
        if (first.placed) log_position(run, first);
        mark(run, e, first);
        return;
    }
    if (run.escala == 1000) out_of_sheet_check(run.ox, run.oy, e, e.point_count, log);
    if (e.point_count == 1) return refuse_point_count(run, e, first);

    MarkerPos at = marker_position(e);
    // The head record has four digits for the point count.
    if (e.point_count > 9999) return refuse_point_count(run, e, at);
    if (!segment_fits(run, e, at)) return;
    write_segment(run, e, c, at);
}

RunEnd tramos_run(Hooks& hooks, const TramosOptions& options) {
    TramosRun run;
    run.hooks = &hooks;
    run.side_output = &run.attrs;
    run.size_limit = size_limit_bytes(options.size_text);
    for (const std::string& code : options.codes) run.selection.push_back(code_split(code));
    return run_export(kTramos, run, options.sheet_list);
}

}  // namespace cad
