// adapter.h - the one place where gpkg2vexo reaches into the suite: the code
// table, code page 850, file names, and the element writer that appends line
// and text elements. Everything else in this folder uses only what is below.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace g2v {

/// Largest point count a reader holds, and most references an element keeps.
constexpr long kReaderPoints = 15000;
constexpr int kMaxRefs = 255;

/// The code table CATASTRO.TAB of the current directory (or the built-in list).
struct Codes;
struct CodesDeleter {
    void operator()(Codes* c) const noexcept;
};
using CodesPtr = std::unique_ptr<Codes, CodesDeleter>;
/// `loaded` false when CATASTRO.TAB cannot be opened and the built-in list is in force.
CodesPtr load_codes(bool& loaded);
/// True when the code table holds the code (an empty code counts as valid).
bool code_valid(Codes& c, std::string_view code);

/// Code page 850 text to UTF-8.
std::string cp850_to_utf8(std::string_view text);
/// UTF-8 text to code page 850; false when a character has no place in it.
bool utf8_to_cp850(std::string_view text, std::string& out);

/// The name of an existing file after the suite's letter-case and "\" rules,
/// or `name` itself when none exists.
std::string existing_name(const std::string& name);
/// Replaces `target` by `replacement` in one step.
bool replace_file(const std::string& replacement, const std::string& target);
/// The stop flag that Ctrl-C clears (a second Ctrl-C ends the process).
volatile std::sig_atomic_t* install_cancel();

/// The element writer of the suite, writing into one open element file: the
/// rules for rebuilt elements (repeated points dropped, extent recomputed,
/// date and time of writing, text box from height and angle).
struct Writer;
struct WriterDeleter {
    void operator()(Writer* w) const noexcept;
};
using WriterPtr = std::unique_ptr<Writer, WriterDeleter>;
/// Null when memory is short.
WriterPtr make_writer();
/// Starts an element: its code (code page 850, at most 6 characters kept) and no references.
void writer_begin(Writer& w, std::FILE* file, std::string_view code);
/// Adds a reference; false when 255 are there already.
bool writer_reference(Writer& w, std::int16_t table, std::int32_t record, std::string_view code);
/// Point `slot` of the element (slot < kReaderPoints).
void writer_point(Writer& w, long slot, std::int32_t x, std::int32_t y, std::int32_t z);
/// Appends the line element of `points` points.
void writer_put_line(Writer& w, long points);
/// Appends the text element (insertion point in slot 0) with its text in code page 850.
void writer_put_text(Writer& w, std::string_view text, std::int32_t height, std::int32_t angle);

}  // namespace g2v
