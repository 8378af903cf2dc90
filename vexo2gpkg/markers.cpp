// markers.cpp - log sections by sheet, and problems matched to markers by position.
#include "vexo2gpkg/markers.h"

#include <cctype>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>

namespace v2g {

// Scans the whole log once and keeps it open for log_section. Each line starting with the prefix
// opens a section, named by the rest of the line with trailing spaces dropped, at the offset of
// the line after it. The file is null and the sections are empty when it cannot be opened.
bool log_index_open(LogIndex& log, const std::string& path, const std::string& prefix) {
    log.file = open_text_file(path);
    log.prefix = prefix;
    log.sections.clear();
    if (!log.file) return false;
    std::string line;
    while (text_line(*log.file, line)) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            std::string name = line.substr(prefix.size());
            while (!name.empty() && name.back() == ' ') name.pop_back();
            log.sections.emplace(name, text_offset(*log.file));  // the first section of a name counts
        }
    }
    return true;
}

namespace {
// True for digits and dots with an optional leading minus and at least one digit: "12.5" and "-3"
// pass, while "-", "." and "1e5" fail.
bool numeric(const std::string& t) {
    if (t.empty()) return false;
    bool digit = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (std::isdigit(static_cast<unsigned char>(c))) digit = true;
        else if (!(c == '.' || (c == '-' && i == 0))) return false;
    }
    return digit;
}
// Lines reach here already in UTF-8, so any byte of 0x80 or above, such as part of an accented
// letter, counts as a letter.
bool has_letters(const std::string& s) {
    for (char c : s)
        if (std::isalpha(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}
}  // namespace

void line_positions(const std::string& line, std::vector<LogEntry::Pos>& out) {
    out.clear();
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '<' || line[i] == '>' || line[i] == '(' || line[i] == ')'))
            ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '<' && line[j] != '>' && line[j] != '(' && line[j] != ')')
            ++j;
        if (j > i) tokens.push_back(line.substr(i, j - i));
        i = j;
    }
    // Adjacent pairs overlap, so "10 20 30" yields (10, 20) and (20, 30). For "1234 5678.25" the
    // values become centimetres (123400, 567825), with x allowed 50 off because it was rounded to
    // whole metres. A pair whose x has decimals and whose y has none is dropped.
    for (std::size_t k = 0; k + 1 < tokens.size(); ++k) {
        const std::string &a = tokens[k], &b = tokens[k + 1];
        if (!numeric(a) || !numeric(b)) continue;
        double va = std::strtod(a.c_str(), nullptr), vb = std::strtod(b.c_str(), nullptr);
        bool am = a.find('.') != std::string::npos, bm = b.find('.') != std::string::npos;
        if (bm)  // metres: x with or without decimals, y with them
            out.push_back({va * 100, vb * 100, am ? 0.5 : 50.0, 0.5});
        else if (!am)
            out.push_back({va, vb, 0, 0});
    }
    // A record copy line: X in columns 16-23, Y in 24-32.
    if (line.size() >= 32 && line[0] == '*') {
        // The 1-based columns 16-23 and 24-32 are the 0-based offsets 15 and 23; the size check
        // above keeps both cuts inside the line.
        std::string x = line.substr(15, 8), y = line.substr(23, 9);
        out.push_back({std::strtod(x.c_str(), nullptr), std::strtod(y.c_str(), nullptr), 0, 0});
    }
}

// Seeks to the section found by log_index_open, reads up to the next section header, and turns
// every line that names a position into one entry.
void log_section(LogIndex& log, const std::string& name, std::vector<LogEntry>& out) {
    out.clear();
    if (!log.file) return;
    auto it = log.sections.find(name);
    if (it == log.sections.end()) return;
    text_seek(*log.file, it->second);
    std::vector<std::string> lines;
    std::string line;
    while (text_line(*log.file, line)) {
        if (line.compare(0, log.prefix.size(), log.prefix) == 0) break;
        lines.push_back(cp850_to_utf8(line));
    }
    std::vector<LogEntry::Pos> at;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        line_positions(lines[k], at);
        if (at.empty()) {
            // Kept for markers found by their element's code.
            if (has_letters(lines[k]) && (k + 1 >= lines.size() || has_letters(lines[k + 1]))) out.push_back({lines[k], false, {}});
            continue;
        }
        LogEntry e;
        e.text = lines[k];
        // A line of numbers only continues the line before it; a copy line is
        // followed by its message.
        if (!has_letters(lines[k]) && k > 0 && !lines[k - 1].empty()) e.text = lines[k - 1] + " " + lines[k];
        if (lines[k][0] == '*' && k + 1 < lines.size() && !lines[k + 1].empty()) e.text += " " + lines[k + 1];
        while (!e.text.empty() && e.text.back() == ' ') e.text.pop_back();
        e.at = at;
        out.push_back(std::move(e));
    }
}

// An entry matches when any of its positions lies within both tolerances; zero tolerance needs an
// exact hit. A text that is already in the result is not added twice.
std::string match_log(const std::vector<LogEntry>& entries, std::int32_t x, std::int32_t y) {
    std::string s;
    for (const LogEntry& e : entries) {
        for (const LogEntry::Pos& p : e.at) {
            if (std::fabs(p.x - x) > p.tol_x || std::fabs(p.y - y) > p.tol_y) continue;
            if (s.find(e.text) == std::string::npos) {
                if (!s.empty()) s += " / ";
                s += e.text;
            }
            break;
        }
    }
    return s;
}

}  // namespace v2g

namespace v2g {

// Log positions come first, and sites at the same point are tried only when none matches. Each
// site with a code claims the first unused log line without a position that contains the code and
// marks it used, so the next marker with that code gets the next line. Sites before the first one
// that finds a line add "Elemento" and their code; the loop stops at that site.
std::string marker_message(std::vector<LogEntry>& entries, const std::vector<MarkerSite>& sites, std::int32_t x,
                           std::int32_t y) {
    std::string s = match_log(entries, x, y);
    if (!s.empty()) return s;
    // x fills the high 32 bits and y the low ones, so the binary search over the sorted sites
    // finds every site at exactly this point.
    std::int64_t key = site_key(x, y);
    auto first = std::lower_bound(sites.begin(), sites.end(), key, [](const MarkerSite& m, std::int64_t k) { return m.key < k; });
    for (auto it = first; it != sites.end() && it->key == key; ++it) {
        std::string found;
        if (it->code[0]) {
            for (LogEntry& e : entries) {
                if (e.used || !e.at.empty() || e.text.find(it->code) == std::string::npos) continue;
                e.used = true;
                found = e.text;
                break;
            }
        }
        if (!s.empty()) s += " / ";
        s += found.empty() ? "Elemento " + cp850_to_utf8(it->code) : found;
        s += " (orden " + std::to_string(it->orden) + ")";
        if (!found.empty()) break;
    }
    return s;
}

}  // namespace v2g
