// attributes.cpp - segment attributes: the attribute field, continuation
// records, the attribute register and the attributes file "A".
#include <cerrno>
#include <cstring>

#include "tramos/marker.h"
#include "tramos/tramos.h"

namespace cad {

namespace {

// Writes six digits with no terminator: group, subgroup and class, two each. For example, 3, 1 and
// 2 give "030102".
void put_code(char* dst, const CodeSplit& c) {
    put_zero_padded(dst, c.group, 2);
    put_zero_padded(dst + 2, c.subgroup, 2);
    put_zero_padded(dst + 4, c.cls, 2);
}

// An exact match on all three parts is needed, found by a linear scan.
bool selected(const TramosRun& run, const CodeSplit& c) {
    for (const CodeSplit& s : run.selection)
        if (s.group == c.group && s.subgroup == c.subgroup && s.cls == c.cls) return true;
    return false;
}

// An own attribute reference: table 1 and no code, or the element's own code.
bool own_reference(const Element& e, int i, const char code[7]) {
    return ref_table(e, i) == 1 && (code[0] == '\0' || std::strcmp(code, e.code) == 0);
}

}  // namespace

// Puts an error marker at the element's position. When there is no position, only the first such
// case of the run is logged, since the flag is on the run and nothing here clears it.
void mark(TramosRun& run, const Element& e, const MarkerPos& at) {
    if (at.placed) {
        put_error_marker(run.markers.get(), at.x, at.y, 0);
        return;
    }
    // No point to put it at: say so once for the element.
    if (run.unplaced_logged) return;
    run.unplaced_logged = true;
    std::fprintf(run.log.get(), "Error el codigo %s tiene 0 puntos, sin marca de error\n", e.code);
}

// Fills a 37-column field with blanks, then the code at offset 21 and the record in ten digits at
// offset 27. A record of 0, or one too wide for ten digits, gives ten zeros and leaves the code
// blank.
void attribute_field(char out[37], const CodeSplit& code, std::int32_t record) {
    std::memset(out, ' ', 37);
    if (record == 0 || !put_zero_padded(out + 27, record, 10)) {
        std::memset(out + 27, '0', 10);
        return;
    }
    put_code(out + 21, code);
}

// A missing record (0) is only an error for selected codes, and then this returns false so the
// caller marks it. A record already in the register writes nothing. A new one is counted and
// written as a 69-byte line: six code digits, ten record digits, 52 blanks and a newline.
bool register_step(TramosRun& run, const CodeSplit& code, long segment, std::int32_t record) {
    if (record == 0) {
        if (!selected(run, code)) return true;
        std::fprintf(run.log.get(), "*%02d%02d%02d%6ld E.Lineal=%ld\n", code.group, code.subgroup, code.cls, segment,
                     0L);
        return false;
    }
    if (!run.attribute_register.insert(record).second) return true;
    ++run.attributes_count;
    char line[69];
    put_code(line, code);
    if (!put_zero_padded(line + 6, record, 10)) std::memset(line + 6, '0', 10);
    std::memset(line + 16, ' ', 52);
    line[68] = '\n';
    std::fwrite(line, 1, sizeof line, run.attrs.get());
    return true;
}

// Counts the own references. The last one's record is used, and more than one is marked and
// logged. The attribute field always lands at offset 43 of `head`.
void own_attribute_step(TramosRun& run, const Element& e, const CodeSplit& code, const MarkerPos& at,
                        char head[kRecordSize]) {
    int own = 0;
    std::int32_t record = 0;
    char rcode[7];
    for (int i = 0; i < e.ref_count; ++i) {
        ref_code(e, i, rcode);
        if (!own_reference(e, i, rcode)) continue;
        ++own;
        record = ref_record(e, i);
    }
    if (own > 1) {
        mark(run, e, at);
        std::fprintf(run.log.get(), "*%02d%02d%02d%6ld  E.Lineal con m\xA0s de 1 atributo\n", code.group,
                     code.subgroup, code.cls, run.segment_number);
    }
    if (!register_step(run, code, run.segment_number, record)) mark(run, e, at);
    attribute_field(head + 43, code, record);
}

// Flushes first when the block is full, so the returned slot is always free. The caller must fill
// all kRecordSize bytes.
char* block_record(RecordBlock& b) {
    if (b.count == RecordBlock::kRecords) block_flush(b);
    return b.bytes + static_cast<std::size_t>(b.count++) * kRecordSize;
}

// The count is reset even if fwrite fails.
void block_flush(RecordBlock& b) {
    if (b.count > 0) std::fwrite(b.bytes, kRecordSize, static_cast<std::size_t>(b.count), b.out);
    b.count = 0;
}

// Each table-1 reference to another segment code gets a continuation record: '*', the six code
// digits, 36 blanks, then the attribute field at offset 43. It is also checked against the
// register.
void foreign_attribute_step(TramosRun& run, const Element& e, const MarkerPos& at, RecordBlock& block) {
    char rcode[7];
    for (int i = 0; i < e.ref_count; ++i) {
        int n = ref_code(e, i, rcode);
        if (ref_table(e, i) != 1 || own_reference(e, i, rcode)) continue;
        CodeSplit c = code_split({rcode, static_cast<std::size_t>(n)});
        if (!is_segment_code(c)) continue;
        std::int32_t record = ref_record(e, i);
        if (!register_step(run, c, run.segment_number, record)) mark(run, e, at);
        char* rec = block_record(block);
        rec[0] = '*';
        put_code(rec + 1, c);
        std::memset(rec + 7, ' ', 36);
        attribute_field(rec + 43, c, record);
        run.volume_bytes += kRecordSize;
    }
}

// Must run before any register line, so that the header copy fills the first kRecordSize bytes
// that attributes_finish rewrites.
void attributes_start(TramosRun& run) {
    std::FILE* a = run.attrs.get();
    std::fwrite(run.header.data(), 1, kRecordSize, a);
    std::fputc('\n', a);
    run.attrs_started = true;
}

bool attributes_finish(TramosRun& run) {
    std::FILE* a = run.attrs.get();
    if (!a) return true;
    // A run whose first volume could not be created still leaves a
    // well-formed file: the header copy as it stood.
    if (!run.attrs_started) attributes_start(run);
    bool ok = !std::ferror(a);  // a record of the run that was not written
    char first[kRecordSize + 1];
    // Reads back the header and its newline, so the stream must be open for both reading and
    // writing.
    if (std::fseek(a, 0, SEEK_SET) != 0 || std::fread(first, 1, sizeof first, a) != sizeof first) ok = false;
    if (ok) {
        first[0] = 'A';
        long count = run.attributes_count;
        // The count has six digits at columns 74 to 79, so 1234567 is logged and written as
        // 999999.
        if (count > 999999) {
            std::fprintf(run.log.get(), "Error %ld atributos no caben en la cabecera de A, se escribe 999999\n",
                         count);
            count = 999999;
        }
        put_zero_padded(first + 74, count, 6);
        ok = std::fseek(a, 0, SEEK_SET) == 0 && std::fwrite(first, 1, kRecordSize, a) == kRecordSize;
    }
    if (!ok) {
        // Keeps an error that was already recorded. Otherwise it uses errno, or EIO when errno is
        // zero, so that output_failure has a cause to report.
        if (run.attrs.error == 0) run.attrs.error = errno ? errno : EIO;
        output_discard(run.attrs);
    }
    if (!close_checked(run.attrs)) ok = false;
    if (!ok)
        message_box(*run.hooks, "No se puede escribir el archivo de Atributos: " + output_failure(run.attrs, "A"));
    return ok;
}

}  // namespace cad
