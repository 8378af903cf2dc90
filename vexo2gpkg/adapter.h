// adapter.h - the one place where vexo2gpkg reaches into the suite's kernel,
// dBase library and references-file reader; everything else in this folder
// uses only the types below.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace v2g {

constexpr int kSlot = 12;

/// One element as read from an element file. `points` and `refs` point into
/// the sheet reader's buffers and stay valid until the next read.
struct ElementView {
    unsigned char head[12];
    char kind = 0;
    char marker = 0;
    char code[8] = {};  ///< head bytes 2-8, NUL-terminated
    int ref_count = 0;
    int point_count = 0;
    std::int32_t extent[9] = {};
    const unsigned char* points = nullptr;
    const unsigned char* refs = nullptr;
};

std::int32_t le32(const unsigned char* p);
std::int16_t le16(const unsigned char* p);

/// An open element file, read element by element into reused buffers.
struct SheetFile;
struct SheetFileDeleter {
    void operator()(SheetFile* f) const noexcept;
};
using SheetFilePtr = std::unique_ptr<SheetFile, SheetFileDeleter>;

/// Opens an element file for reading (letter case and "\" resolved as the
/// exports do); null when it cannot be opened.
SheetFilePtr open_sheet_file(const std::string& name);
/// Length of the file in bytes.
std::int64_t sheet_file_length(SheetFile& f);
/// Bytes consumed so far.
std::int64_t sheet_file_offset(SheetFile& f);

enum class ElemRead { Ok, End, Cut };
/// Reads the next element. Cut: the file ends inside an element, whose
/// bytes (as far as they go) are put into `cut_bytes`.
ElemRead next_element(SheetFile& f, ElementView& e, std::string& cut_bytes);

/// A text file read line by line as the suite reads text (CRLF as LF).
struct TextFile;
struct TextFileDeleter {
    void operator()(TextFile* f) const noexcept;
};
using TextFilePtr = std::unique_ptr<TextFile, TextFileDeleter>;
TextFilePtr open_text_file(const std::string& name);
/// Next whole line (ended by a line feed); false at the end.
bool text_line(TextFile& f, std::string& line);
/// Reads the sheet list's header line (cut at 80; a header without a line
/// end counts); false when the file is empty.
bool sheet_list_header(TextFile& f, std::string& header);
/// Next sheet line, cut at 80; false at the end (a last line without a line
/// end is not a sheet line).
bool sheet_list_line(TextFile& f, std::string& line);
/// Byte offset of the next line.
long text_offset(TextFile& f);
void text_seek(TextFile& f, long offset);

/// Element-file name of a sheet line for the modalidad, without ".bin";
/// false for a modalidad other than 'U' or 'R'.
bool sheet_element_file(char modalidad, std::string_view sheet_line, std::string& base);
/// Decimal number of columns [col, col + len) of a record (1-based).
long record_number(std::string_view record, std::size_t col, std::size_t len);
std::string_view record_columns(std::string_view record, std::size_t col, std::size_t len);

/// South-west corner in metres of a 1:1000 sheet name; false (with the
/// offending character) when the name does not decode.
bool sheet_origin(std::string_view name, double& x, double& y, char& bad);
/// Metres to the integer centimetres the exports keep.
long metres_to_cm(double metres);

struct CodeParts {
    int group = 0, subgroup = 0, cls = 0;
};
CodeParts split_code(std::string_view code);

/// The code table CATASTRO.TAB of the current directory (or the built-in
/// list), with the description of each entry (the rest of its line).
struct Codes;
struct CodesDeleter {
    void operator()(Codes* c) const noexcept;
};
using CodesPtr = std::unique_ptr<Codes, CodesDeleter>;
/// Loads the table; `loaded` false when CATASTRO.TAB cannot be opened and
/// the built-in list is in force.
CodesPtr load_codes(bool& loaded);
/// 1-based index of the entry that matches, 0 for an unknown code.
int code_index(Codes& c, std::string_view code);
/// Description of entry `index` (empty when none).
const std::string& code_description(const Codes& c, int index);

/// Code page 850 text to UTF-8.
std::string cp850_to_utf8(std::string_view text);

/// The dBase tables of the database directory, reached by catalog number.
struct Tables;
struct TablesDeleter {
    void operator()(Tables* t) const noexcept;
};
using TablesPtr = std::unique_ptr<Tables, TablesDeleter>;
TablesPtr open_tables(const std::string& db_dir);
/// Result of reading one record through a reference.
enum class TableRead { Ok, NoRecord, NoTable };
/// Reads the record whose first field is `record` of table `number`. On
/// NoTable, `problem` says why (the first time only, per table number).
TableRead table_record(Tables& t, long number, long record, std::string& problem);
/// Fields of the record last read: name, type letter and text as stored.
struct FieldValue {
    std::string_view name;
    char type;
    std::string_view text;
};
int table_field_count(const Tables& t);
FieldValue table_field(const Tables& t, int index);

/// Urban parcel code of a parcel number ("07", "A5"; "Z9" above 329).
std::string urban_parcel_code(long parcela);

/// The references file, by reference key ("%-5s%-2s" of manzana and parcel
/// code), for the job's municipality.
struct Refs;
struct RefsDeleter {
    void operator()(Refs* r) const noexcept;
};
using RefsPtr = std::unique_ptr<Refs, RefsDeleter>;
/// Null when the file cannot be opened.
RefsPtr open_refs(const std::string& path, std::string_view municipality);
/// The registered sheet code, or null.
const std::string* refs_lookup(const Refs& r, std::string_view key);

/// Installs the Ctrl-C handler of the suite: the flag it returns is cleared
/// by the first Ctrl-C, the second ends the process.
volatile std::sig_atomic_t* install_cancel();

/// Replaces `target` by `replacement` in one step.
bool replace_file(const std::string& replacement, const std::string& target);

}  // namespace v2g
