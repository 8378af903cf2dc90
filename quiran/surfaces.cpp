// surfaces.cpp - surfaces records into label elements, parcel references and parcel records.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "quiran/run.h"

namespace cad {

namespace {

// At most this many references are added to one block label. The next parcel of the block raises
// the message and the rest are skipped.
constexpr int kMaxBlockRefs = 254;

// Parcel number of an urban parcel field: digits, or a letter for the
// hundreds (A 100, B 110, ... Z 320, without I, O and W) and a digit.
long decode_parcel(std::string_view f) {
    // Missing characters count as blanks. A first digit 1-9 parses the whole field. Otherwise the
    // second character gives the units and a listed letter adds the hundreds: "A3" gives 3 + 100 =
    // 103, and "01" gives 1.
    char c1 = f.size() > 0 ? f[0] : ' ', c2 = f.size() > 1 ? f[1] : ' ';
    if (c1 >= '1' && c1 <= '9') return parse_long(f);
    static const char kLetters[] = "ABCDEFGHJKLMNPQRSTUVXYZ";
    long v = c2 - '0';
    // strchr would match the terminating NUL of kLetters for '\0', so that character is kept out
    // of the lookup.
    if (c1 != '\0')
        if (const char* p = std::strchr(kLetters, c1)) v += 100 + 10 * (p - kLetters);
    return v;
}

// Block 12 and parcel 103 give key 12103. Rural keys leave five digits for the parcel.
std::int32_t urban_key(long block, long parcel) { return static_cast<std::int32_t>(block * 1000 + parcel); }
std::int32_t rural_key(long polygon, long parcel) { return static_cast<std::int32_t>(polygon * 100000 + parcel); }

// A key's bits in a sorted word: the sign bit flipped, so words sort as keys do.
std::uint64_t sorted_key(long long key) {
    // Flipping the sign bit makes unsigned order match signed order. Key -1 becomes 0x7FFFFFFF and
    // key 0 becomes 0x80000000, so -1 sorts first.
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(static_cast<std::int32_t>(key)) ^ 0x80000000u) << 32;
}
std::int32_t key_of(std::uint64_t word) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(word >> 32) ^ 0x80000000u); }
std::int32_t sequence_in(std::uint64_t word) { return static_cast<std::int32_t>(word & 0xFFFFFFFFu); }

std::int32_t sequence_of(const QuiranRun& run, std::int32_t key) {
    const std::vector<std::uint64_t>& v = run.parcels.slots;
    auto it = std::lower_bound(v.begin(), v.end(), sorted_key(key));
    // Sequences start at 1, so 0 means the key is not indexed.
    return it != v.end() && key_of(*it) == key ? sequence_in(*it) : 0;
}

// References of a block label: every indexed parcel whose key divided by
// 1000 is the block number, in ascending key order.
void block_references(QuiranRun& run, long block) {
    // Keys k with k / 1000 == block (division truncating toward zero).
    long long lo = block > 0 ? block * 1000LL : block * 1000LL - 999;
    // For block 12 the range is 12000..12999, for block -3 it is -3999..-3000, and block 0 takes
    // -999..999. A range wholly outside 32 bits is made empty.
    long long hi = block < 0 ? block * 1000LL : block * 1000LL + 999;
    if (hi < INT32_MIN || lo > INT32_MAX) lo = 1, hi = 0;
    const std::vector<std::uint64_t>& v = run.parcels.slots;
    auto it = std::lower_bound(v.begin(), v.end(), sorted_key(std::max<long long>(lo, INT32_MIN)));
    int found = 0;
    for (; it != v.end() && key_of(*it) <= hi; ++it) {
        if (found == kMaxBlockRefs) {
            message_box(*run.hooks, "Error hay una manzana con m\xA0s de 255 parcelas", CodePage::Cp850);
            break;
        }
        add_reference(run.writer, run.table_number, sequence_in(*it));
        ++found;
    }
    // A block with no parcels only gets a log line; its label is still written.
    if (found == 0) std::fprintf(run.log.get(), "ERROR la manzana %ld no tiene parcelas\n", block);
}

// Appends the parcel's record to the active table; fields the table lacks
// are skipped, the others stay blank. A failed append ends the run.
bool append_parcel(QuiranRun& run, std::int32_t sequence, std::string_view npolicia, std::string_view duplicado,
                   std::string_view eje_via, std::string_view manzana, std::string_view parcela) {
    DbfTable& t = run.table;
    dbf_blank_record(t);
    dbf_put_field(t, "REGISTRO", DbfValue(static_cast<long>(sequence)), 'L');
    dbf_put_field(t, "NPOLICIA", DbfValue(npolicia), 'S');
    dbf_put_field(t, "DUPLICADO", DbfValue(duplicado), 'S');
    dbf_put_field(t, "EJE_VIA", DbfValue(eje_via), 'S');
    dbf_put_field(t, "MANZANA", DbfValue(manzana), 'S');
    dbf_put_field(t, "PARCELA", DbfValue(parcela), 'S');
    if (dbf_append_record(t) == 0) return true;
    message_box(*run.hooks, dbf_write_error_text(t), CodePage::Cp850);
    return false;
}

}  // namespace

// A record not starting with '*' is logged and ends the run. Of the rest, only the two parcel
// codes are numbered; other records pass untouched.
bool surfaces_first_pass(QuiranRun& run) {
    if (first_char(run) != '*') {
        log_record(run, "ERROR en registro ", false);
        return false;
    }
    std::string_view r = rec(run);
    std::string_view code = columns(r, 2, 6);
    std::int32_t key;
    if (code == "145201")
        key = urban_key(parse_long(columns(r, 56, 5)), decode_parcel(columns(r, 61, 2)));
    else if (code == "125201")
        key = rural_key(parse_long(columns(r, 45, 3)), parse_long(columns(r, 48, 5)));
    else
        return true;
    // Bit 32 keeps every word other than 0, the table's free slot.
    std::uint64_t word = static_cast<std::uint64_t>(run.parcel_count + 1) << 33 | 1ull << 32 |
                         static_cast<std::uint32_t>(key);
    // Sequences follow reading order: the third new parcel, with key 12003, is inserted as 3 << 33
    // | 1 << 32 | 12003. A word the table refuses is logged as a repeated key and takes no
    // sequence.
    if (word_insert(run.parcels, word)) {
        ++run.parcel_count;
    } else {
        std::fprintf(run.log.get(), "La parcela %ld esta repetida\n", static_cast<long>(key));
        run.repeated_parcel = true;
    }
    return true;
}

void sort_parcels(QuiranRun& run) {
    // In place: the table's own array is compacted, rewritten and sorted.
    std::vector<std::uint64_t>& v = run.parcels.slots;
    std::size_t n = 0;
    for (std::uint64_t w : v) {
        if (w == 0) continue;
        // The low 32 bits give back the key and the bits from 33 up give the sequence. Key 12003
        // with sequence 3 becomes sorted_key(12003) | 3.
        v[n++] = sorted_key(static_cast<std::int32_t>(static_cast<std::uint32_t>(w))) | (w >> 33);
    }
    v.resize(n);
    std::sort(v.begin(), v.end());
    // The vector now holds only the sorted words, with no free slots, and used matches their
    // count.
    run.parcels.used = n;
}

bool surfaces_second_pass(QuiranRun& run) {
    std::string_view r = rec(run);
    ElementWriter& w = run.writer;
    std::string_view code = columns(r, 2, 6);
    set_code(w, code);
    set_point(w, 0, field_number(r, 16, 8), field_number(r, 24, 9), 0);
    // Every element starts with no references; only the branches below add them.
    w.ref_count = 0;

    const bool urban = run.modalidad == 'U';
    std::string_view label = trim_view(columns(r, 33, urban ? 11 : 7));
    if (label.empty()) label = "?";
    std::string_view block = urban ? columns(r, 56, 5) : columns(r, 45, 3);
    long parcel = urban ? decode_parcel(columns(r, 61, 2)) : parse_long(columns(r, 48, 5));
    long block_number = parse_long(block);
    std::int32_t key = urban ? urban_key(block_number, parcel) : rural_key(block_number, parcel);

    // Codes not listed below keep height 150 and the label from column 33.
    std::int32_t height = 150;
    if (code == "125101") {
        // A rural sheet labels this code with the sheet's file base; an urban one gives it no
        // text.
        label = urban ? std::string_view() : std::string_view(run.element_base);
        height = 950;
    } else if (code == "145101") {
        label = block;
        height = 350;
        block_references(run, block_number);
    } else if (code == "145201" || code == "125201") {
        bool urban_parcel = code == "145201";
        // Parcel 3 is labelled "03" in urban sheets and "00003" in rural ones.
        std::snprintf(run.label, sizeof run.label, urban_parcel ? "%02ld" : "%05ld", parcel);
        label = run.label;
        height = urban_parcel ? 200 : 750;
        std::int32_t sequence = sequence_of(run, key);
        // A parcel missing from the index is logged, and its record is still appended with
        // sequence 0.
        if (sequence != 0)
            add_reference(w, run.table_number, sequence);
        else
            log_record(run, "ERROR en parcela ", true);
        if (!append_parcel(run, sequence, urban ? columns(r, 76, 4) : std::string_view(),
                      urban ? columns(r, 80, 1) : std::string_view(), urban ? columns(r, 71, 5) : std::string_view(),
                           block, label))
            return false;
    } else if (code == "145501" || code == "125501" || code == "125502") {
        // 145501 keeps the label read above. The other two codes take the 4 characters at column
        // 53 and height 500.
        if (code != "145501") {
            label = columns(r, 53, 4);
            height = 500;
        }
        std::int32_t sequence = sequence_of(run, key);
        if (sequence != 0)
            add_reference(w, run.table_number, sequence);
        else
            log_record(run, "ERROR subparcela SIN parcela ", true);
    }
    set_text(w, label);
    put_text_element(w, height, 0);
    return true;
}

}  // namespace cad
