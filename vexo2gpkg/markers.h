// markers.h - error-marker files of tramos and superficies, and the log lines
// that describe the problem at each marker's position.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "vexo2gpkg/adapter.h"

namespace v2g {

/// One log (T.err or S.err) with the offset of each sheet's section, so that
/// a sheet's lines are read when the sheet is reached.
struct LogIndex {
    TextFilePtr file;
    std::string prefix;  ///< line that opens a sheet's section, before the file name
    std::unordered_map<std::string, long> sections;
};

/// Indexes a log; false when it does not exist.
bool log_index_open(LogIndex& log, const std::string& path, const std::string& prefix);

/// A problem of the log: its lines (UTF-8) and the positions they name.
struct LogEntry {
    std::string text;
    bool used = false;  ///< a line without position already given to a marker
    struct Pos {
        double x, y;   ///< centimetres
        double tol_x, tol_y;  ///< how far off a marker may lie (values rounded in the log)
    };
    std::vector<Pos> at;
};

/// The entries of the section of element file `name` (empty when none).
void log_section(LogIndex& log, const std::string& name, std::vector<LogEntry>& out);

/// Positions named by one log line: pairs of numbers in centimetres, pairs in
/// metres (with decimals), and the X, Y columns of a record copy line.
void line_positions(const std::string& line, std::vector<LogEntry::Pos>& out);

/// The lines of the entries that name (x, y), joined by " / ".
std::string match_log(const std::vector<LogEntry>& entries, std::int32_t x, std::int32_t y);

/// A place where the exports put a marker for an element: its first point,
/// or the middle of its middle segment (where tramos marks a line).
struct MarkerSite {
    std::int64_t key;  ///< site_key(x, y)
    long orden;
    char code[8];
};
inline std::int64_t site_key(std::int32_t x, std::int32_t y) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32 |
                                     static_cast<std::uint32_t>(y));
}

/// The message of a marker at (x, y): the log lines naming its position; else,
/// for each element marked there (`sites` sorted by key), the first unused
/// log line without a position that names the element's code, or the
/// element itself.
std::string marker_message(std::vector<LogEntry>& entries, const std::vector<MarkerSite>& sites, std::int32_t x,
                           std::int32_t y);

}  // namespace v2g
