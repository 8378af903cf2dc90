// attributes.cpp - label attributes read from the dBase tables that a label references.
#include "superficies/attributes.h"

#include <cstdio>
#include <cstring>

#include "kernel/codetable.h"
#include "kernel/digits.h"
#include "kernel/output_file.h"

namespace cad {

namespace {

// The field's text up to its first NUL, as the stored value reads.
std::string_view field_value(const DbfTable& t, int index) {
    // Everything from the first NUL byte on is dropped; a field without one is returned whole.
    std::string_view v = dbf_field_text(t, index);
    return v.substr(0, v.find('\0'));
}

// Notes, once per opened table, which fields give label attributes.
void list_attribute_fields(TableAccess& access) {
    // Names match ignoring ASCII case; two fields of one kind give two entries, and the later one
    // wins in take_record.
    static const struct {
        const char* name;
        AttrField kind;
    } names[] = {{"MANZANA", AttrField::Manzana},     {"PARCELA", AttrField::Parcela},
                 {"EJE_VIA", AttrField::EjeVia},      {"NPOLICIA", AttrField::NPolicia},
                 {"DUPLICADO", AttrField::Duplicado}, {"RUSTICA", AttrField::Rustica}};
    access.fields.clear();
    for (int k = 0; k < access.table.field_count; ++k) {
        std::string_view name = dbf_field_name(access.table, k);
        for (const auto& n : names)
            if (ascii_iequal(name, n.name)) access.fields.emplace_back(k, n.kind);
    }
}

// Opens the attribute table that the catalog lists under `number`.
bool open_attribute_table(TableAccess& access, Hooks& hooks, int number) {
    std::string name;
    // Negative means the catalog failed, zero that number has no entry, positive that name was
    // filled.
    int listed = dbf_catalog_file_name(access.catalog, number, name);
    if (listed < 0) {
        message_box(hooks, access.catalog.path);
        explain_bare_path(hooks, "el cat\xE1logo", access.catalog.path);
        return false;
    }
    // Both remaining paths start from a closed table.
    dbf_close(access.table);
    if (listed == 0) {
        access.table.file_name = "VOID";
        message_box(hooks, format("No encuentro la tabla n\xA7 %d", number));
        return false;
    }
    // The stored name ends at its first NUL byte, as every field value read here.
    if (std::size_t nul = name.find('\0'); nul != std::string::npos) name = std::string(trim_view(name.substr(0, nul)));
    if (name_leaves_folder(name)) {
        message_box(hooks, format("La tabla n\xA7 %d del cat\xE1logo se llama %s: un nombre fuera del directorio de la "
                                  "base de datos no se admite",
                                  number, name.c_str()));
        return false;
    }
    access.table.file_name = name;
    // 0 is success; -2 gets the busy explanation, any other failure the path one.
    if (int opened = dbf_open(access.table); opened != 0) {
        message_box(hooks, access.table.path);
        if (opened == -2)
            explain(hooks, dbf_busy_text(access.table));
        else
            explain_bare_path(hooks, "la tabla", access.table.path);
        return false;
    }
    // Records are found by their key in the first field.
    if (dbf_field_name(access.table, 0) != "REGISTRO" || dbf_field_type(access.table, 0) != 'N' ||
        dbf_field_length(access.table, 0) != 10) {
        // A first field that is not a numeric REGISTRO of length 10 closes the table and refuses
        // it without a message.
        dbf_close(access.table);
        return false;
    }
    // The field list is rebuilt only on a successful open, which happens only when the table
    // number changes.
    list_attribute_fields(access);
    return true;
}

// "%0<width>ld" of n into `out` (room bytes, room > 21), NUL-terminated.
void put_number(char* out, std::size_t room, long n, int width) {
    // The writer gets room - 1 bytes so the NUL always fits; a negative length gives an empty
    // string. n 7 with width 5 reads 00007.
    RecordWriter w(out, room - 1);
    put_zero(w, n, width);
    out[w.length() < 0 ? 0 : w.length()] = '\0';
}

void take_manzana(LabelAttributes& a, std::string_view v) {
    // Five characters at most, so manzana needs six bytes; leading blanks become zeros, so "  12"
    // gives "0012".
    std::size_t n = v.size() < 5 ? v.size() : 5;
    std::memcpy(a.manzana, v.data(), n);
    a.manzana[n] = '\0';
    for (std::size_t i = 0; i < n && a.manzana[i] == ' '; ++i) a.manzana[i] = '0';
}

void take_npolicia(LabelAttributes& a, std::string_view v) {
    v = trim_view(v);
    // A final non-digit is the duplicate mark: "12b" gives npolicia 12 and the mark from
    // cp850_upper of 'b'.
    if (!v.empty() && (v.back() < '0' || v.back() > '9')) {
        a.duplicate = static_cast<char>(cp850_upper(static_cast<unsigned char>(v.back())));
        v.remove_suffix(1);
    }
    a.npolicia = parse_long(v);
}

// Takes the attributes of the record in the table's record buffer.
void take_record(const TableAccess& access, Hooks& hooks, LabelAttributes& a) {
    const DbfTable& t = access.table;
    // Fields apply in table order and later fields or records overwrite earlier values, except
    // atr, which counts every MANZANA field across the label's records.
    for (const auto& [index, kind] : access.fields) {
        std::string_view v = field_value(t, index);
        switch (kind) {
            case AttrField::Manzana:
                take_manzana(a, v);
                ++a.atr;
                break;
            case AttrField::Parcela:
                a.parcela = parse_long(v);
                // Urban runs get urban_parcel_code's letter-and-digit code; others get the number
                // zero-padded to five digits.
                if (access.urban)
                    urban_parcel_code(hooks, a.parcela, a.parcel_code);
                else
                    put_number(a.parcel_code, sizeof a.parcel_code, a.parcela, 5);
                break;
            case AttrField::EjeVia: a.eje_via = parse_long(v); break;
            case AttrField::NPolicia: take_npolicia(a, v); break;
            case AttrField::Duplicado:
                // A blank or empty DUPLICADO keeps the mark, possibly one that take_npolicia set.
                if (!v.empty() && v[0] != ' ')
                    a.duplicate = static_cast<char>(cp850_upper(static_cast<unsigned char>(v[0])));
                break;
            case AttrField::Rustica: {
                // At most sizeof rustica - 1 bytes are copied, so the NUL fits.
                std::size_t n = v.size() < sizeof a.rustica ? v.size() : sizeof a.rustica - 1;
                std::memcpy(a.rustica, v.data(), n);
                a.rustica[n] = '\0';
                break;
            }
        }
    }
}

}  // namespace

void clear_attributes(LabelAttributes& a) {
    a.manzana[0] = '\0';
    a.parcela = 0;
    a.parcel_code[0] = '\0';
    a.eje_via = 0;
    a.npolicia = 0;
    // A blank is what the log prints when no field sets the mark.
    a.duplicate = ' ';
    a.rustica[0] = '\0';
    a.atr = 0;
}

void reset_table_access(TableAccess& access, const std::string& directory, bool urban) {
    dbf_close(access.catalog);
    dbf_close(access.table);
    access.catalog.directory = directory;
    access.catalog.file_name = kDbfCatalogName;
    access.table.directory = directory;
    access.table.file_name.clear();
    // Tables are only read here: a shared lock, which a writer's run waits for.
    access.table.read_only = true;
    // Cleared so the next load opens its table afresh in the new directory.
    access.has_number = false;
    access.number = 0;
    access.urban = urban;
    access.fields.clear();
}

void close_table_access(TableAccess& access) {
    dbf_close(access.table);
    dbf_close(access.catalog);
    access.has_number = false;
}

bool load_label_attributes(TableAccess& access, Hooks& hooks, const Element& e, LabelAttributes& a) {
    clear_attributes(a);
    for (int i = 0; i < e.ref_count; ++i) {
        int number = ref_table(e, i);
        // Table numbers below 2 are skipped.
        if (number < 2) continue;
        // The table stays open while references name the same number; has_number is cleared first
        // so a failed open forces a new attempt next time.
        if (!access.has_number || number != access.number) {
            access.has_number = false;
            if (!open_attribute_table(access, hooks, number)) return false;
            access.has_number = true;
            access.number = number;
        }
        // A record not found adds nothing; the other references still count.
        if (dbf_find_record(access.table, ref_record(e, i)) == 0) continue;
        take_record(access, hooks, a);
    }
    return true;
}

void urban_parcel_code(Hooks& hooks, long n, char out[24]) {
    static const char letters[] = "ABCDEFGHJKLMNPQRSTUVXYZ";  // tens 10 to 32
    // Below 100 the code is two zero-padded digits, 7 giving 07.
    if (n < 100) {
        put_number(out, 24, n, 2);
    } else if (n <= 329) {
        // From 100 to 329 a letter stands for the tens and a digit for the units: 157 picks
        // letters[5], 'F', giving F7, and 329 gives Z9.
        out[0] = letters[n / 10 - 10];
        out[1] = static_cast<char>('0' + n % 10);
        out[2] = '\0';
    } else {
        // Above 329 the user is told and the code is Z9, as for 329.
        message_box(hooks, format("Error parcela %ld > 329\n", n));
        std::memcpy(out, "Z9", 3);
    }
}

}  // namespace cad
