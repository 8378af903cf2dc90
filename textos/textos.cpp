// textos.cpp - the texts exchange file "X" from text elements.
#include "textos/textos.h"

#include <cstring>

namespace cad {

namespace {
// Characters the texts file does not accept.
bool refused_char(char c) { return c != '\0' && std::strchr("[]{}()~;%\\", c) != nullptr; }
}  // namespace

// Only text elements whose code has a positive group and a subgroup of 90 to 99 are exported.
// Texts that are blank after trimming write nothing.
void textos_convert(ExportRun& run, const Element& e) {
    if (e.kind != 'T') return;
    CodeSplit c = code_split(element_code(e));
    if (c.group <= 0 || c.subgroup < 90 || c.subgroup > 99) return;
    if (run.escala == 1000) out_of_sheet_check(run.ox, run.oy, e, 1, run.log.get());
    std::string_view trimmed = trim_view(element_text(e));
    if (trimmed.empty()) return;
    std::string& text = run.scratch;
    text.assign(trimmed);
    Point p = element_point(e, 0);
    double xm = p.x * 0.01, ym = p.y * 0.01;

    // Converts the height, given in hundredths, to the file's units at the job's scale. Height 250
    // at escala 1000 gives 250·0.01·10000/1000 = 25. Escala 0 gives 0 instead of dividing by zero.
    long at = run.escala == 0 ? 0 : static_cast<long>(e.extent[kDateOrHeight] * 0.01 * 10000 / run.escala);
    // AT has three digits, so larger values are logged and written as 999.
    if (at > 999) {
        std::fprintf(run.log.get(), "Texto con AT erronea >%s< %10.2lf %10.2lf AT=%3ld\n", text.c_str(), xm, ym, at);
        at = 999;
    }
    // Turns the angle, given in hundredths of a degree, into 450 minus degrees, then folds it into
    // 0..360. An angle of 4500 gives 405 and then 45. An angle of 0 gives 450 and then 90. A value
    // of -1 gives 359.
    long g = static_cast<long>(450 - e.extent[kAngle] * 0.01);
    if (g > 360) g = ((g - 361) % 360) + 1;
    if (g < 0) g = 359 - ((-1 - g) % 360);

    // "%02d%02d%02d%06ld%02d%08ld%09ld        00%03ld%04ld"
    char rec[128];
    RecordWriter w(rec, sizeof rec);
    put_code_and_number(w, c, run.record_total + 1);
    put_zero(w, run.huso, 2);
    put_zero(w, p.x, 8);
    put_zero(w, p.y, 9);
    put_text(w, "        00");
    put_zero(w, at, 3);
    put_zero(w, g, 4);
    // The numeric part must be exactly 48 columns. A value too wide for its field makes it longer,
    // and the element is then logged and dropped.
    int n = w.length();
    if (n != 48) {
        log_wide_value(run.log.get(), e.code, p.x, p.y);
        return;
    }
    if (text.size() > 32) text.resize(32);
    // Each refused character is logged and then blanked. The message shows the text with any
    // earlier blanks already applied.
    for (char& ch : text) {
        if (!refused_char(ch)) continue;
        std::fprintf(run.log.get(), "Texto con caracter erroneo >%s< %10.2lf %10.2lf\n", text.c_str(), xm, ym);
        ch = ' ';
    }
    // Trimmed again so that blanks from replaced characters at either end disappear. The text is
    // at most 32 characters, so it always fits in columns 48 to 79.
    std::string_view clean = trim_view(text);
    std::memcpy(rec + 48, clean.data(), clean.size());
    std::memset(rec + 48 + clean.size(), ' ', 32 - clean.size());
    emit_record(run, rec, 80, e.code, p.x, p.y);
}

RunEnd textos_run(Hooks& hooks, std::string_view sheet_list) {
    static const ExportProgram program{'X', true, textos_convert};
    return run_export(program, hooks, sheet_list);
}

}  // namespace cad
