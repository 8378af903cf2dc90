// sheet.cpp - sheet origins of 1:1000 jobs, the out-of-sheet check, the code split.
#include "kernel/sheet.h"

#include <cstring>

namespace cad {

namespace {

// Any character that is not a decimal digit counts as 0, so a letter or blank among the sheet's
// digit positions silently adds nothing to the origin.
int digit(char c) { return c >= '0' && c <= '9' ? c - '0' : 0; }

// Easting of the 100 km square from its letter; -1 when not a letter of the sets.
long easting_of(char c) {
    static const char* const sets[] = {"BKT", "CLU", "DMV", "ENW", "FPX", "GQY"};
    // The 100 km easting is 200000 plus 100000 times the index of the set holding the letter: 'L'
    // lies in the second set, giving 300000.
    for (int i = 0; i < 6; ++i)
        if (c != '\0' && std::strchr(sets[i], c)) return 200000L + 100000L * i;
    return -1;
}

// Northing of the 100 km square for the band and zone parity; -1 when absent.
long northing_of(char band, bool odd, char letter) {
    // The row of letters depends on both the band and the zone's parity, and the letter's index in
    // that row gives whole 100 km steps above the band's base.
    const char* row = nullptr;
    long base = 0;
    switch (band) {
        case 'T': row = odd ? "EFGHJKL" : "KLMNPQR"; base = 4400000; break;
        case 'S': row = odd ? "RSTUVABCDE" : "ABCDEFGHJK"; base = 3500000; break;
        case 'R': row = odd ? "LMNPQR" : "RSTUVA"; base = 3000000; break;
        default: return -1;
    }
    // A zero letter is ruled out before strchr for the same reason as in easting_of: the
    // terminator would otherwise match at the row's end.
    const char* at = letter ? std::strchr(row, letter) : nullptr;
    // With band 'S', an even zone and letter 'K', the index in "ABCDEFGHJK" is 9, so the northing
    // is 3500000 + 900000 = 4400000.
    return at ? base + 100000L * (at - row) : -1;
}

}  // namespace

SheetOrigin decode_sheet_origin(std::string_view name) {
    // The slot at index 0 is never used, so the name's positions are addressed 1 to 10; positions
    // past the name's end read as NUL.
    char p[11];
    for (int i = 0; i < 10; ++i) p[i + 1] = i < static_cast<int>(name.size()) ? name[i] : '\0';
    SheetOrigin o;
    int n = 0;  // zone: digits of positions 1-2, 0 when not a number
    // Only the leading digits count, so "30" gives 30, "3X" gives 3, and a leading blank gives 0
    // until the next line handles it.
    for (int i = 1; i <= 2 && p[i] >= '0' && p[i] <= '9'; ++i) n = n * 10 + (p[i] - '0');
    // A zone written with a leading blank, as " 5", is read from its second position alone.
    if (p[1] == ' ' && p[2] >= '0' && p[2] <= '9') n = p[2] - '0';
    long easting = easting_of(p[4]);
    // The checks run in a fixed order (easting letter, band, northing letter, hemisphere), and the
    // first failure names its character in bad, which may be NUL for a short name.
    if (easting < 0) return o.bad = p[4], o;
    if (p[3] != 'R' && p[3] != 'S' && p[3] != 'T') return o.bad = p[3], o;
    long northing = northing_of(p[3], n % 2 != 0, p[5]);
    if (northing < 0) return o.bad = p[5], o;
    if (p[10] != 'N' && p[10] != 'S') return o.bad = p[10], o;
    o.ok = true;
    // For "30SVK1234N", x = 400000 + 10000*1 + 1000*3 = 413000, and y = 4400000 + 10000*2 + 1000*4
    // + 500 = 4424500.
    o.x = easting + 10000.0 * digit(p[6]) + 1000.0 * digit(p[8]);
    // A final 'N' adds 500 m, and 'S' adds nothing.
    o.y = northing + 10000.0 * digit(p[7]) + 1000.0 * digit(p[9]) + (p[10] == 'N' ? 500.0 : 0.0);
    return o;
}

// The tiny addend keeps a product that lands just under a whole number, such as 413000.00 m held
// as 41299999.9999, from truncating one centimetre short.
long origin_to_cm(double metres) { return static_cast<long>(metres * 100 + 0.000001); }

bool sheet_origin_cm(Hooks& hooks, std::string_view name, long& ox, long& oy) {
    SheetOrigin o = decode_sheet_origin(name);
    if (!o.ok) {
        std::string_view shown = name.substr(0, 10);
        // The name is shown cut to ten characters; a NUL bad character, meaning the name was too
        // short, is shown as a blank.
        message_box(hooks, format("Error en nombre hoja %.*s  %c", static_cast<int>(shown.size()),
                                  shown.data(), o.bad ? o.bad : ' '));
        return false;
    }
    ox = origin_to_cm(o.x);
    oy = origin_to_cm(o.y);
    return true;
}

bool out_of_sheet_check(long ox, long oy, const Element& e, int count, std::FILE* log) {
    // At most count points are checked, and never more than the element holds.
    for (int i = 0; i < count && i < e.point_count; ++i) {
        Point p = element_point(e, i);
        // The sheet spans 100000 by 50000 units from its origin, and points on its edges are
        // inside; only the first point outside is logged, then the check stops.
        if (p.x < ox || p.x > ox + 100000 || p.y < oy || p.y > oy + 50000) {
            std::fprintf(log, "Fuera de hoja %ld %ld\n", static_cast<long>(p.x), static_cast<long>(p.y));
            return true;
        }
    }
    return false;
}

CodeSplit code_split(std::string_view code) {
    CodeSplit s;
    // A code shorter than six characters gets the default split, and nothing is read from it.
    if (code.size() < 6) return s;
    const char* d = code.data();
    // The usual code: six digits.
    bool digits = true;
    // The unsigned difference wraps for characters below '0', so one comparison rejects anything
    // outside '0'..'9'.
    for (int i = 0; i < 6; ++i) digits &= static_cast<unsigned>(d[i] - '0') < 10u;
    if (digits) {
        s.group = (d[0] - '0') * 10 + (d[1] - '0');
        s.subgroup = (d[2] - '0') * 10 + (d[3] - '0');
        s.cls = (d[4] - '0') * 10 + (d[5] - '0');
        return s;
    }
    auto pair = [&](std::size_t at) {
        // Each two-character field skips its leading blanks, then reads digits up to its end or
        // the first non-digit: " 5" gives 5, "1A" gives 1, and "AB" gives 0.
        std::size_t i = at, end = at + 2;
        while (i < end && code[i] == ' ') ++i;
        int v = 0;
        for (; i < end && code[i] >= '0' && code[i] <= '9'; ++i) v = v * 10 + (code[i] - '0');
        return v;
    };
    s.group = pair(0);
    s.subgroup = pair(2);
    s.cls = pair(4);
    return s;
}

}  // namespace cad
