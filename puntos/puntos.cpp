// puntos.cpp - the points exchange file "P" from point features and symbol texts.
#include "puntos/puntos.h"

#include <cstring>

namespace cad {

namespace {

// Logs a point whose elevation is out of range; the record keeps it.
void elevation_check(ExportRun& run, const CodeSplit& c, const Point& p) {
    // Logs a point whose z is below 0 or above 400000, and also a z of exactly 0 on group 02
    // subgroup 81 (for example 028113 with z 0). The record is still written after the log line.
    if (p.z < 0 || p.z > 400000 || (p.z == 0 && c.group == 2 && c.subgroup == 81))
        std::fprintf(run.log.get(), "Punto cota erronea %02d%02d%02d %8ld %9ld %7ld\n", c.group, c.subgroup, c.cls,
                     static_cast<long>(p.x), static_cast<long>(p.y), static_cast<long>(p.z));
}

// Formats and writes one points record ("%02d%02d%02d%06ld%2d%08ld%09ld%07ld
// 00%03ld%04ld", then 32 blanks or 16 blanks and "%-16.17s"); values too wide
// for their columns refuse it.
void write_point(ExportRun& run, const Element& e, const CodeSplit& c, const Point& p, long at, long angle,
                 const char* label) {
    // The buffer has room to spare over the 80 columns a full record takes.
    char rec[160];
    RecordWriter w(rec, sizeof rec);
    put_code_and_number(w, c, run.record_total + 1);
    put_blank(w, run.huso, 2);
    put_zero(w, p.x, 8);
    put_zero(w, p.y, 9);
    put_zero(w, p.z, 7);
    put_text(w, " 00");
    put_zero(w, at, 3);
    put_zero(w, angle, 4);
    // The fixed part is 6+6+2+8+9+7+3+3+4 = 48 columns, so the 32-column tail is added only when
    // every value fitted its width. Otherwise emit_record gets the shorter length.
    if (w.length() == 48) {
        put_blanks(w, 16);
        // With a label, 16 blanks are followed by the label in the last 16 columns. A label longer
        // than 16 is refused, as the tests show for an 18-character label.
        if (label)
            put_left(w, label, 16, 17);
        else
            put_blanks(w, 16);
    }
    emit_record(run, rec, w.length(), e.code, p.x, p.y);
}

}  // namespace

void puntos_convert(ExportRun& run, const Element& e) {
    CodeSplit c = code_split(element_code(e));
    // Only subgroups 80 to 89 of a positive group are points; 019001 (subgroup 90) writes nothing.
    if (c.group <= 0 || c.subgroup < 80 || c.subgroup > 89) return;

    if (e.kind == 'C') {
        // The out-of-sheet check against the sheet origin runs only at scale 1000.
        if (run.escala == 1000) out_of_sheet_check(run.ox, run.oy, e, e.point_count, run.log.get());
        // A point feature must have exactly one point; three points log this error and write
        // nothing.
        if (e.point_count != 1) {
            std::fprintf(run.log.get(), "Error el codigo %s tiene %d puntos\n", e.code, e.point_count);
            return;
        }
        long at = 0, angle = 0;
        // These five classes of 16 81 get AT 10 and angle 90 (168113 gives "0100090"); every other
        // class gets zeros.
        if (c.group == 16 && c.subgroup == 81 &&
            (c.cls == 13 || c.cls == 15 || c.cls == 39 || c.cls == 54 || c.cls == 68))
            at = 10, angle = 90;
        Point p = element_point(e, 0);
        elevation_check(run, c, p);
        write_point(run, e, c, p, at, angle, nullptr);
    } else if (e.kind == 'T') {
        if (run.escala == 1000) out_of_sheet_check(run.ox, run.oy, e, 1, run.log.get());
        std::string_view text = trim_view(element_text(e));
        if (text.empty()) return;
        // The height in hundredths is scaled to the sheet scale: 250 at 1000 gives
        // 250*0.01*10000/1000 = 25, and at 500 gives 50. A scale of 0 gives 0 instead of dividing.
        long at = run.escala == 0 ? 0 : static_cast<long>(e.extent[kDateOrHeight] * 0.01 * 10000 / run.escala);
        // The angle extent is in hundredths of a degree, turned as 360 - (a/100 - 90), wrapped
        // into 0..359 first. For example, 0 gives m = -90, then 270, then 90; 9000 gives 360;
        // 10050 truncates to 10, giving 350.
        long m = static_cast<long>(e.extent[kAngle] * 0.01 - 90);
        if (m < 0) m += 360;
        long angle = 360 - m;
        // Only texts that start with '@' are symbols; plain texts write nothing.
        if (text[0] != '@') return;
        // The text is copied into run.scratch because tokenize works on a writable buffer.
        // tok.slot[1], the word after the '@' token, becomes the label; when that word is missing,
        // the tests show 32 blanks.
        run.scratch.assign(text);
        Tokens tok;
        tokenize(run.scratch.data(), tok, 2);
        Point p = element_point(e, 0);
        elevation_check(run, c, p);
        write_point(run, e, c, p, at, angle, tok.slot[1]);
    }
}

RunEnd puntos_run(Hooks& hooks, std::string_view sheet_list) {
    static const ExportProgram program{'P', false, puntos_convert};
    return run_export(program, hooks, sheet_list);
}

}  // namespace cad
