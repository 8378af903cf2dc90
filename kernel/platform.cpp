// platform.cpp - file handles, Windows-style names on Linux, text lines and code pages.
#include "kernel/platform.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace cad {

#include "kernel/codepages.inc"

// Holds the file and text helpers the kernel builds on. These are stdio handles with a checked
// close, names whose "\" separators and letter case are resolved against the folders on disk, and
// line reading that drops the carriage return of CR-LF endings. Conversions run between UTF-8 and
// two single-byte code pages through tables of 128 entries for bytes 0x80 to 0xFF, and the records
// get decimal and column parsing. The functions share no state; each conversion takes its table
// from the CodePage argument, and any value other than Cp850 selects kWindows1252.
bool close_checked(File& f) {
    std::FILE* stream = f.release();
    if (!stream) return true;
    bool ok = std::fflush(stream) == 0 && std::ferror(stream) == 0;
    // fclose runs even after a failed flush, so the stream is always released.
    if (std::fclose(stream) != 0) ok = false;
    return ok;
}

std::string to_native_path(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

static bool exists(const std::string& path) {
    struct stat st;
    // stat follows links, so a link to an existing file counts as existing.
    return ::stat(path.c_str(), &st) == 0;
}

// Finds the one entry of `dir` equal to `name` but for letter case.
static bool find_case_insensitive(const std::string& dir, std::string_view name, std::string& found) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    int matches = 0;
    while (dirent* e = ::readdir(d)) {
        if (ascii_iequal(e->d_name, name)) {
            if (++matches == 1) found = e->d_name;
        }
    }
    ::closedir(d);
    // Two entries that differ only in case make the name ambiguous, and the lookup fails rather
    // than pick one.
    return matches == 1;
}

std::string resolve_existing(std::string_view name) {
    std::string path = to_native_path(name);
    if (path.empty() || exists(path)) return path;
    // Resolve component by component from the longest existing prefix.
    std::string out;
    std::size_t pos = 0;
    if (path[0] == '/') {
        out = "/";
        pos = 1;
    }
    while (pos <= path.size()) {
        std::size_t slash = path.find('/', pos);
        if (slash == std::string::npos) slash = path.size();
        std::string_view comp(path.data() + pos, slash - pos);
        // Empty components from doubled or trailing separators are skipped.
        if (!comp.empty()) {
            std::string candidate = out + std::string(comp);
            if (!exists(candidate)) {
                std::string found;
                std::string dir = out.empty() ? std::string(".") : out;
                // "." and ".." are never matched by case. Any component without exactly one match
                // returns the original name, so the caller's open fails on it as typed.
                if (comp == "." || comp == ".." || !find_case_insensitive(dir, comp, found))
                    return path;
                candidate = out + found;
            }
            // Example: "Data/Clientes.DBF" in a folder holding "data/CLIENTES.dbf" resolves to
            // "data/CLIENTES.dbf".
            out = candidate;
            if (slash < path.size()) out += '/';
        }
        pos = slash + 1;
    }
    return out;
}

File open_existing(std::string_view name, const char* mode) {
    std::string path = resolve_existing(name);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return File{};
    // Only the presence of some write bit is checked, not whose bit it is.
    if (std::strchr(mode, '+') && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return File{};
    return File{std::fopen(path.c_str(), mode)};
}

File create_file(std::string_view name, const char* mode) {
    std::string path = to_native_path(name);
    return File{std::fopen(path.c_str(), mode)};
}

LineRead read_text_line(std::FILE* f, std::string& out, std::size_t limit) {
    out.clear();
    int c = std::getc(f);
    // This first read tells End, where nothing is left, from a Partial line that is empty.
    if (c == EOF) return LineRead::End;
    bool pending_cr = false;
    for (;; c = std::getc(f)) {
        if (c == EOF) {
            // Characters past the limit are still read, so the next call starts at the next line.
            if (pending_cr && out.size() < limit) out.push_back('\r');
            return LineRead::Partial;
        }
        if (c == '\n') return LineRead::Line;
        if (pending_cr && out.size() < limit) out.push_back('\r');
        // A carriage return is held back one character and kept only when something other than a
        // line feed follows; "ab\r\r\n" gives Line with "ab\r".
        pending_cr = (c == '\r');
        if (!pending_cr && out.size() < limit) out.push_back(static_cast<char>(c));
    }
}

// Three bytes reach U+FFFF, the most a char16_t table entry can hold.
static void put_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string to_utf8(std::string_view text, CodePage cp) {
    const char16_t* table = cp == CodePage::Cp850 ? kCp850 : kWindows1252;
    std::string out;
    out.reserve(text.size() + 8);
    for (unsigned char c : text) {
        if (c < 0x80)
            out.push_back(static_cast<char>(c));
        else
            put_utf8(out, table[c - 0x80]);
    }
    return out;
}

// Length of the well-formed UTF-8 sequence of two to four bytes at `at`, or 0.
static std::size_t utf8_sequence(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char c = byte(at);
    // Lead bytes C0, C1 and F5 to FF never start a sequence, since they give only overlong forms
    // or code points past U+10FFFF.
    std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || at + n > text.size()) return 0;
    for (std::size_t i = 1; i < n; ++i)
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    // No overlong forms, surrogates or code points past U+10FFFF.
    unsigned char d = byte(at + 1);
    if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d > 0x9F) || (c == 0xF0 && d < 0x90) || (c == 0xF4 && d > 0x8F))
        return 0;
    return n;
}

std::string display_utf8(std::string_view text, CodePage cp) {
    const char16_t* table = cp == CodePage::Cp850 ? kCp850 : kWindows1252;
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
        } else if (std::size_t n = utf8_sequence(text, i); n != 0) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            put_utf8(out, table[c - 0x80]);
            ++i;
        }
    }
    return out;
}

std::string from_utf8(std::string_view text, CodePage cp) {
    const char16_t* table = cp == CodePage::Cp850 ? kCp850 : kWindows1252;
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        char32_t code = c;
        std::size_t n = 1;
        // The lead byte's high bits give the length and its low bits the first payload; each
        // continuation byte adds six bits.
        if (c >= 0xF0) n = 4, code = c & 0x07;
        else if (c >= 0xE0) n = 3, code = c & 0x0F;
        else if (c >= 0xC0) n = 2, code = c & 0x1F;
        // A sequence cut short by the end of the text takes only its lead byte.
        if (i + n > text.size()) n = 1;
        for (std::size_t k = 1; k < n; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += n;
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
            continue;
        }
        char byte = '?';
        // A linear search gives the first entry equal to the code, written as 0x80 plus its index;
        // no entry gives '?'.
        for (int k = 0; k < 128; ++k)
            if (table[k] == code) {
                byte = static_cast<char>(0x80 + k);
                break;
            }
        out.push_back(byte);
    }
    return out;
}

unsigned char cp850_upper(unsigned char c) { return kCp850Upper[c]; }

std::int64_t file_length(std::FILE* f) {
    long here = std::ftell(f);
    if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
    long end = std::ftell(f);
    // The end offset is the length, and the position saved before is restored.
    std::fseek(f, here, SEEK_SET);
    return end;
}

bool truncate_file(std::FILE* f, std::int64_t length) {
    // The flush sends buffered bytes to the descriptor before ftruncate cuts it.
    if (std::fflush(f) != 0) return false;
    return ::ftruncate(::fileno(f), static_cast<off_t>(length)) == 0;
}

bool replace_file(const std::string& replacement, const std::string& target) {
    return std::rename(to_native_path(replacement).c_str(), to_native_path(target).c_str()) == 0;
}

std::string current_directory() {
    std::vector<char> buf(PATH_MAX + 1);
    // A directory name that does not fit, or any other getcwd failure, gives ".".
    if (!::getcwd(buf.data(), buf.size())) return ".";
    return buf.data();
}

long parse_long(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool neg = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) neg = text[i++] == '-';
    long v = 0;
    constexpr long kTenth = LONG_MAX / 10;
    constexpr int kLastDigit = static_cast<int>(LONG_MAX % 10);
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        int d = text[i] - '0';
        // v * 10 + d would pass LONG_MAX exactly when v exceeds LONG_MAX / 10, or equals it with d
        // above the last digit. Example: " -12x" gives -12.
        if (v > kTenth || (v == kTenth && d > kLastDigit)) {  // saturate like strtol
            v = LONG_MAX;
            break;
        }
        v = v * 10 + d;
    }
    return neg ? -v : v;
}

std::int32_t parse_i32(std::string_view text) {
    long v = parse_long(text);
    // Out-of-range values clamp; "3000000000" gives INT32_MAX.
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        // Only a to z are folded; bytes from 0x80 must match exactly, so accented letters of
        // different case differ.
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

std::string_view columns(std::string_view record, std::size_t col, std::size_t len) {
    // Example: record "ABCDE" with col 2 and len 10 gives "BCDE"; col 0 or col 6 gives an empty
    // view.
    if (col == 0 || col > record.size()) return {};
    return record.substr(col - 1, len);
}

}  // namespace cad
