// checks.cpp - cadastral numbering rules of the surface labels, the duplicate-key set,
// and the label checks with their log lines and error markers.
#include "superficies/checks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kernel/codetable.h"
#include "superficies/run.h"
#include "tramos/marker.h"

namespace cad {

// Zero is held in its own flag rather than in the word set; either way the result tells whether
// the key is new.
KeyInsert key_insert(KeySet& set, std::int64_t key) {
    bool added;
    if (key == 0) {
        added = !set.has_zero;
        set.has_zero = true;
    } else {
        added = word_insert(set.words, static_cast<std::uint64_t>(key));
    }
    return added ? KeyInsert::Added : KeyInsert::Present;
}

void key_clear(KeySet& set) {
    word_clear(set.words);
    set.has_zero = false;
}

// Wrapping arithmetic: values that do not fit give some key, never overflow.
std::int64_t block_key(long manzana) { return static_cast<std::int64_t>(static_cast<std::uint64_t>(manzana) * 1000u); }

// Manzana 12 with parcela 34 gives 12034 here and 1200034 as a rural key; pairs stay distinct
// while parcela is below 1000, or below 100000 for rural keys.
std::int64_t urban_parcel_key(long manzana, long parcela) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(manzana) * 1000u + static_cast<std::uint64_t>(parcela));
}

std::int64_t rural_parcel_key(long manzana, long parcela) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(manzana) * 100000u +
                                     static_cast<std::uint64_t>(parcela));
}

void expected_block_code(long x_cm, long y_cm, char out[6]) {
    // Centimetres become metres; hx and hy number the 100 m squares, while c (0 to -2 along x) and
    // r (0 to 2 along y) pick a third of the square each way.
    double x = x_cm * 0.01, y = y_cm * 0.01;
    long hx = static_cast<long>(x / 100), hy = static_cast<long>(y / 100);
    // Example: x_cm 25000 is 250 m, hx 2, and 50 * -3 / 100 = -1.5 truncates to c -1; y_cm 12000
    // is 120 m, hy 1, r 0; the index r - 3c is then 3.
    long c = static_cast<long>((x - 100.0 * hx) * (-3) / 100);
    long r = static_cast<long>((y - 100.0 * hy) * 3 / 100);
    // Rounding at a square's edge must not leave the nine thirds.
    c = std::clamp(c, -2L, 0L);
    r = std::clamp(r, 0L, 2L);
    static const char spiral[] = "123894765";
    // Square numbers are taken modulo 100 and printed unsigned as two digits each, so the example
    // starts 0201; the table entry at r - 3c, always 0 to 8, replaces the NUL that snprintf left
    // at out[4].
    long dx = hx % 100, dy = hy % 100;
    std::snprintf(out, 6, "%02ld%02ld", dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
    out[4] = spiral[r - 3 * c];
    out[5] = '\0';
}

namespace {

// Tokens accepted whole; any other token must pass made_of_units.
const char* const kVolumeWords[] = {"B",   "T",   "TZA", "POR", "SOP",  "PJE",   "MAR", "P",    "CO",  "EPT",   "SS",
                                    "ALT", "PI",  "TEN", "ETQ", "SILO", "SOLAR", "PRG", "DEP",  "ESC", "TRF",   "GON",
                                    "JD",  "FUT", "VOL", "ZD",  "RUINA", "CONS", "?",   "????", "PISCINA"};

// A token of units I, V, X, TZA and B followed by one character; a final B
// with nothing after it inside the token is not a unit.
bool made_of_units(std::string_view t) {
    // IIB2 reads I, I, then B with the character after it and passes; IB fails at its final B;
    // TZAX passes.
    std::size_t i = 0;
    while (i < t.size()) {
        char c = t[i];
        if (c == 'I' || c == 'V' || c == 'X')
            i += 1;
        else if (t.substr(i, 3) == "TZA")
            i += 3;
        else if (c == 'B' && i + 1 < t.size())
            i += 2;
        else
            return false;
    }
    return true;
}

bool accepted_token(std::string_view t) {
    for (const char* w : kVolumeWords)
        if (t == w) return true;
    return made_of_units(t);
}

}  // namespace

bool volume_notation_valid(std::string_view text) {
    char copy[16];
    // Only the first 15 characters are looked at.
    std::size_t n = std::min(text.size(), sizeof copy - 1);
    std::memcpy(copy, text.data(), n);
    copy[n] = '\0';
    for (std::size_t i = 0; i < n; ++i) {
        // A plus separates parts but may not lead; a minus may only lead. So -B+T becomes " B T"
        // and passes, while B-T and +B fail.
        if (copy[i] == '+') {
            if (i == 0) return false;
            copy[i] = ' ';
        } else if (copy[i] == '-') {
            if (i != 0) return false;
            copy[i] = ' ';
        }
    }
    // Every token from tokenize must be a listed word or a run of units; text yielding no tokens
    // passes.
    Tokens tok;
    tokenize(copy, tok);
    for (int i = 0; i < tok.count; ++i)
        if (!accepted_token(tok.slot[i])) return false;
    return true;
}

namespace {

// Log pieces after which the label's values follow.
void block_tail(SurfacesRun& run, const Label& l) { std::fprintf(run.log.get(), "%8ld %9ld\n", l.x, l.y); }

void block_tail_manzana(SurfacesRun& run, const Label& l) {
    std::fprintf(run.log.get(), "%8ld %9ld %-5s\n", l.x, l.y, run.attr.manzana);
}

// The duplicate mark follows the police number with no space between.
void parcel_values(SurfacesRun& run) {
    const LabelAttributes& a = run.attr;
    std::fprintf(run.log.get(), " %-5s %-2s %5ld%4ld%c\n", a.manzana, a.parcel_code, a.eje_via, a.npolicia,
                 a.duplicate);
}

void parcel_tail(SurfacesRun& run, const Label& l) {
    std::fprintf(run.log.get(), "%8ld %9ld", l.x, l.y);
    parcel_values(run);
}

void subparcel_tail(SurfacesRun& run, const Label& l) {
    std::fprintf(run.log.get(), "(%-11.11s)  %8ld %9ld", l.text, l.x, l.y);
    parcel_values(run);
}

// The label's record again on one log line, blank-padded in its common part.
void rural_copy_line(SurfacesRun& run, const Label& l) {
    const LabelAttributes& a = run.attr;
    std::FILE* log = run.log.get();
    // The two kinds differ in fixed numbers, in the class taken from the label code and in the
    // subparcel's first four text characters; polygon code, parcel code and the rest come from the
    // run and its attributes.
    if (l.kind == LabelKind::RuralParcel) {
        std::fprintf(log, "*%02d%02d%02d%6ld%2d%8ld%9ld", 12, 52, 1, l.seq, run.huso, l.x, l.y);
        std::fprintf(log, "       %-8s%-5s                  %05ld%04ld%c\n", run.polygon_code, a.parcel_code, a.eje_via,
                     a.npolicia, a.duplicate);
    } else {
        std::fprintf(log, "*%02d%02d%02d%6ld%2d%8ld%9ld", 12, 55, l.code.cls, l.seq, run.huso, l.x, l.y);
        std::fprintf(log, "       %-8s%-5s%-4.4s              %05ld%04ld%c\n", run.polygon_code, a.parcel_code, l.text,
                     a.eje_via, a.npolicia, a.duplicate);
    }
}

// Enters a key in the duplicate-key set; true when it was there already.
bool key_seen(SurfacesRun& run, std::int64_t key) { return key_insert(run.keys, key) == KeyInsert::Present; }

// The manzana as a number, used in every numeric comparison and key.
long manzana_number(const SurfacesRun& run) { return parse_long(run.attr.manzana); }

void check_manzana_digits(SurfacesRun& run, const Label& l) {
    // Any non-digit flags the label; an empty manzana passes.
    for (const char* p = run.attr.manzana; *p; ++p) {
        if (*p < '0' || *p > '9') {
            std::fputs("MANZANA No conforme a norma ", run.log.get());
            block_tail_manzana(run, l);
            mark_label(run, l);
            return;
        }
    }
}

void check_block(SurfacesRun& run, const Label& l) {
    const SuperficiesOptions& opt = *run.options;
    std::FILE* log = run.log.get();
    // atr 0 means no record found carried a MANZANA field.
    if (run.attr.atr == 0) {
        std::fputs("MANZANA SIN ATR ", log);
        block_tail_manzana(run, l);
        mark_label(run, l);
    }
    // A code differing from expected_block_code's is logged but, unlike the other block checks,
    // places no marker.
    if (opt.ref_catastral) {
        char expected[6];
        expected_block_code(l.x, l.y, expected);
        if (std::strcmp(run.attr.manzana, expected) != 0) {
            std::fprintf(log, "LA MANZANA %-5s DEBE SER  %-5s  ", run.attr.manzana, expected);
            block_tail(run, l);
        }
    }
    if (manzana_number(run) != parse_long(l.text)) {
        std::fprintf(log, "DIFERENTE MANZANA EN DBASE <%s> Y GRAFICO <%s>  ", run.attr.manzana, l.text);
        block_tail(run, l);
        mark_label(run, l);
    }
    // key_seen also records the key, so the first label of a manzana passes and each later one is
    // flagged; with the option off no block key is entered.
    if (opt.manzana_duplicada && key_seen(run, block_key(manzana_number(run)))) {
        std::fprintf(log, "MANZANA DUPLICADA %-5s ", run.attr.manzana);
        block_tail(run, l);
        mark_label(run, l);
    }
}

void check_urban_parcel(SurfacesRun& run, const Label& l) {
    const SuperficiesOptions& opt = *run.options;
    const LabelAttributes& a = run.attr;
    std::FILE* log = run.log.get();
    auto tail = [&] {
        parcel_tail(run, l);
        mark_label(run, l);
    };
    // A parcel not in the alphanumeric file is only logged; the checks below still run.
    if (!l.found)
        std::fprintf(log, "Error la parcela %-5s%-2s no esta en el fichero alfanum\xE9rico\n", a.manzana, a.parcel_code);
    // Each failing check writes its own line and marker, so one label can get several markers at
    // one point.
    if (a.atr != 1) {
        std::fprintf(log, "PARCELA CON %2d ATR  ", a.atr);
        tail();
    }
    if (a.npolicia == 0 && opt.portal_cero) {
        std::fputs("PARCELA CON Numero policia = 0  ", log);
        tail();
    }
    if (a.eje_via == 0 && opt.calle_cero) {
        std::fputs("PARCELA CON VIA=0  ", log);
        tail();
    }
    // Parcel number and label text are compared only in urban runs.
    if (run.urban && a.parcela != parse_long(l.text)) {
        std::fprintf(log, "DIFERENTE PARCELA EN DBASE %5ld Y GRAFICO  %-5s  ", a.parcela, l.text);
        tail();
    }
    if (manzana_number(run) == 0) {
        std::fputs("MANZANA a CERO en Dbase  ", log);
        tail();
    }
    // No option gates this: the key is always tested and entered.
    if (key_seen(run, urban_parcel_key(manzana_number(run), a.parcela))) {
        std::fputs("REFERENCIA CATASTRAL DUPLICADA  ", log);
        tail();
    }
}

void check_urban_subparcel(SurfacesRun& run, const Label& l) {
    std::FILE* log = run.log.get();
    std::string_view text(l.text);
    // Only the first 11 characters of the label text are checked.
    if (!volume_notation_valid(text.substr(0, 11))) {
        std::fputs("VOLUMEN NO ENCONTRADO EN TABLA ", log);
        subparcel_tail(run, l);
        mark_label(run, l);
    }
    if (run.attr.atr != 1) {
        std::fprintf(log, "SUBPARCELA CON %2d ATR  ", run.attr.atr);
        subparcel_tail(run, l);
        mark_label(run, l);
    }
}

void check_rural_parcel(SurfacesRun& run, const Label& l) {
    const LabelAttributes& a = run.attr;
    std::FILE* log = run.log.get();
    if (a.atr != 1) {
        // Rural messages follow a copy of the label's record and sit between blank lines.
        rural_copy_line(run, l);
        std::fprintf(log, "\nPARCELA CON %2d ATR\n\n", a.atr);
        mark_label(run, l);
    }
    if (a.parcela != parse_long(l.text)) {
        rural_copy_line(run, l);
        std::fprintf(log, "\nDIFERENTE PARCELA EN DBASE %5ld Y GRAFICO  %-5s\n\n", a.parcela, l.text);
        mark_label(run, l);
    }
    char polygon[4];
    // The three characters from offset 6 of polygon_code must read as the manzana number.
    substring(run.polygon_code, polygon, 6, 3);
    if (parse_long(polygon) != manzana_number(run)) {
        rural_copy_line(run, l);
        std::fputs("\nPOLIGONO ERRONEO en Dbase\n\n", log);
        mark_label(run, l);
    }
    if (key_seen(run, rural_parcel_key(manzana_number(run), a.parcela))) {
        rural_copy_line(run, l);
        std::fputs("\nREFERENCIA CATASTRAL DUPLICADA\n\n", log);
        mark_label(run, l);
    }
}

void check_rural_subparcel(SurfacesRun& run, const Label& l) {
    if (run.attr.atr != 1) {
        rural_copy_line(run, l);
        std::fprintf(run.log.get(), "\nSUBPARCELA CON %2d ATR\n\n", run.attr.atr);
        mark_label(run, l);
    }
}

}  // namespace

void mark_label(SurfacesRun& run, const Label& l) {
    // Coordinates are narrowed to 32 bits for the marker.
    put_error_marker(run.markers.get(), static_cast<std::int32_t>(l.x), static_cast<std::int32_t>(l.y), 0);
}

void check_label(SurfacesRun& run, const Label& l) {
    // The digits check runs for every kind, before the kind's own checks.
    check_manzana_digits(run, l);
    switch (l.kind) {
        case LabelKind::Block: check_block(run, l); break;
        case LabelKind::UrbanParcel: check_urban_parcel(run, l); break;
        case LabelKind::UrbanSubparcel:
            // Urban subparcels are checked only in urban runs; polygon and other labels get only
            // the digits check.
            if (run.urban) check_urban_subparcel(run, l);
            break;
        case LabelKind::RuralParcel: check_rural_parcel(run, l); break;
        case LabelKind::RuralSubparcel: check_rural_subparcel(run, l); break;
        case LabelKind::Polygon:
        case LabelKind::Other: break;
    }
}

}  // namespace cad
