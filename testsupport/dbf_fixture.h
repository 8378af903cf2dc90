// dbf_fixture.h - writers of small dBase III tables for the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dbase/dbase.h"

namespace cad::test {

using FieldDef = DbfFieldDef;

/// One record: deletion flag, then each value padded to its field (numbers
/// right-aligned, other types left-aligned) or cut to it.
inline std::string dbf_record(const std::vector<FieldDef>& fields, const std::vector<std::string>& values,
                              bool deleted = false) {
    return dbf_record_image(fields, values, deleted);
}

inline void put_le(std::string& s, std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

/// A whole table: header (version 0x03, date 2003-07-07), descriptors,
/// terminator, the records as given and the end-of-file byte.
inline std::string dbf_table(const std::vector<FieldDef>& fields, const std::vector<std::string>& records,
                             bool eof_byte = true) {
    return dbf_table_image(fields, records, eof_byte);
}

/// A table whose records are given as values.
inline std::string dbf_table_of(const std::vector<FieldDef>& fields,
                                const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::string> recs;
    for (const auto& r : rows) recs.push_back(dbf_record(fields, r));
    return dbf_table(fields, recs);
}

/// The catalog CATDBS.DBF listing (number, file name) pairs.
inline std::string dbf_catalog(const std::vector<std::pair<int, std::string>>& entries) {
    std::vector<FieldDef> fields = {{"NUMERO", 'N', 4}, {"NOMBRE", 'C', 40}};
    std::vector<std::vector<std::string>> rows;
    for (const auto& [n, name] : entries) rows.push_back({std::to_string(n), name});
    return dbf_table_of(fields, rows);
}

}  // namespace cad::test
