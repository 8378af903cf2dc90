// dbase.cpp - dBase III tables, and the catalog CATDBS.DBF that numbers them.
#include "dbase/dbase.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "kernel/bytes.h"
#include "kernel/codetable.h"

namespace cad {

namespace {

constexpr unsigned char kEndOfFile = 0x1A;
// Bytes of appended records gathered before a batch is written, and of the
// block of records read at once.
constexpr std::size_t kBatchBytes = 64 * 1024;
constexpr std::size_t kCacheBytes = 64 * 1024;

// The descriptor under the stdio handle. Record reads and writes go through pread/pwrite on it,
// which take their own offset and leave the stream's position alone.
int fd_of(const DbfTable& t) { return ::fileno(t.file.get()); }

// Whole-buffer positioned I/O; a short count is a failure (errno EIO when
// the system gave no reason, as for a read past the end).
bool write_at(int fd, const unsigned char* p, std::size_t n, std::int64_t at) {
    // A partial write advances the pointer, the remaining count and the file offset together. A
    // call interrupted by a signal (EINTR) is simply retried.
    while (n > 0) {
        ssize_t w = ::pwrite(fd, p, n, static_cast<off_t>(at));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            if (w == 0) errno = EIO;
            return false;
        }
        p += w, n -= static_cast<std::size_t>(w), at += w;
    }
    return true;
}

// Returns the number of bytes actually read. It stops early at end of file or on an error and
// leaves the caller to judge a short count.
std::size_t read_at(int fd, unsigned char* p, std::size_t n, std::int64_t at) {
    std::size_t got = 0;
    while (got < n) {
        ssize_t r = ::pread(fd, p + got, n - got, static_cast<off_t>(at) + static_cast<off_t>(got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    return got;
}

// Only the first error is kept, so later failures never overwrite its cause. An errno of 0 becomes
// EIO. It always returns false so callers can write "return fail(t)".
bool fail(DbfTable& t) {
    if (t.io_error == 0) t.io_error = errno ? errno : EIO;
    return false;
}

// Takes the lock (shared for reading, exclusive for writing), waiting up to
// wait_ms for another process to let it go.
bool lock_file(int fd, bool shared, int wait_ms) {
    // LOCK_NB keeps flock from blocking, and the loop polls every 20 ms. With wait_ms 10000 it
    // makes at most 501 attempts; with 0 it tries once. Errors other than EWOULDBLOCK or EINTR
    // return at once with flock's errno.
    int op = (shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    for (int waited = 0;; waited += 20) {
        if (::flock(fd, op) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (waited >= wait_ms) {
            errno = EWOULDBLOCK;
            return false;
        }
        struct timespec pause = {0, 20 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
}

// Writes the changed bytes of the cached block back.
bool write_back(DbfTable& t) {
    // An empty range (dirty_to <= dirty_from) means nothing changed. A successful write clears the
    // range.
    if (t.dirty_to <= t.dirty_from) return true;
    if (!write_at(fd_of(t), t.cache.get() + t.dirty_from, t.dirty_to - t.dirty_from,
                  t.cache_from + static_cast<std::int64_t>(t.dirty_from)))
        return fail(t);
    t.dirty_from = t.dirty_to = 0;
    return true;
}

// Writes the gathered records and the end-of-file byte after the records of
// the file, cuts whatever lay past them (a record of a killed run), then the
// header with the new count. The records first go in flagged deleted and get
// their own flags back only once the header counts them, so a process killed
// at any moment leaves readers that stop at the end byte and readers that
// trust the count reading the same live records.
bool write_batch(DbfTable& t) {
    // With nothing pending, neither records nor the header are touched.
    if (t.pending_bytes == 0) return true;
    int fd = fd_of(t);
    const auto rl = static_cast<std::size_t>(t.record_length);
    const std::size_t n = t.pending_bytes / rl;
    unsigned char* recs = t.pending.get();
    // The flags go in the tail of the buffer allocated by dbf_open. That tail follows the
    // pending_capacity bytes and the end-of-file slot and holds one byte per record that fits.
    unsigned char* flags = recs + t.pending_capacity + 1;
    // Right after the records already counted on disk. For example, header 97, record 50 and 10
    // records on disk give offset 597.
    std::int64_t at = t.header_length + static_cast<std::int64_t>(t.record_length) * t.records_on_disk;
    bool live = false;
    for (std::size_t i = 0; i < n; ++i) {
        flags[i] = recs[i * rl];
        live = live || flags[i] != '*';
        recs[i * rl] = '*';
    }
    // The end-of-file byte fits because pending_bytes never exceeds pending_capacity and the
    // buffer has one extra byte.
    recs[t.pending_bytes] = kEndOfFile;
    bool written = write_at(fd, recs, t.pending_bytes + 1, at);
    // The flags are restored whether or not the write worked, so the pending records keep their
    // own flags.
    for (std::size_t i = 0; i < n; ++i) recs[i * rl] = flags[i];
    if (!written) return fail(t);
    std::int64_t end = at + static_cast<std::int64_t>(t.pending_bytes) + 1;
    // The file is cut only when it is longer than the new end, and file_size then follows the new
    // end.
    if (t.file_size > end && ::ftruncate(fd, static_cast<off_t>(end)) != 0) return fail(t);
    t.file_size = end;
    auto added = static_cast<std::int32_t>(n);
    unsigned char header[kDbfHeaderSize];
    // The header is changed in a copy, so t.header and records_on_disk move only after the header
    // write succeeds.
    std::memcpy(header, t.header, sizeof header);
    store_i32(header + 4, t.records_on_disk + added);
    if (!write_at(fd, header, sizeof header, 0)) return fail(t);
    std::memcpy(t.header, header, sizeof header);
    t.records_on_disk += added;
    std::size_t bytes = t.pending_bytes;
    t.pending_bytes = 0;
    // This second write only restores the deletion flags. When every record was already flagged
    // deleted, the first write stored them as they are and this one is skipped.
    if (live && !write_at(fd, recs, bytes, at)) return fail(t);
    return true;
}

// n is 1-based. For example, header 97 and record 50 put record 3 at offset 197.
std::int64_t record_offset(const DbfTable& t, long n) {
    return t.header_length + static_cast<std::int64_t>(t.record_length) * (n - 1);
}

const unsigned char* descriptor(const DbfTable& t, int index) {
    return t.descriptors.get() + static_cast<std::size_t>(index) * kDbfDescriptorSize;
}

// Also false on a closed table, which makes every field accessor return its empty value there.
bool valid_index(const DbfTable& t, int index) { return dbf_is_open(t) && index >= 0 && index < t.field_count; }

std::string with_extension(std::string_view name) {
    std::string s(name);
    if (!dbf_has_extension(s)) s += ".DBF";
    return s;
}

// Catalog names compare with either separator and without ASCII letter case.
bool same_table_name(std::string_view a, std::string_view b) {
    return ascii_iequal(to_native_path(a), to_native_path(b));
}

long field_number(const DbfTable& t, int index) { return parse_long(dbf_field_text(t, index)); }

// Walks the live records of an open catalog in file order; `each` returns
// true to stop. Reads go straight into the record buffer.
template <class Each>
bool walk_catalog(DbfTable& cat, Each&& each) {
    for (long i = 1; i <= cat.record_count; ++i) {
        if (dbf_read_record(cat, i) < 0) return false;
        // A catalog with fewer than two fields matches nothing, because the name is read from
        // field 1.
        if (cat.record[0] == '*' || cat.field_count < 2) continue;
        // A failed read ends the walk with false, so callers treat it the same as "not listed".
        if (each()) return true;
    }
    return false;
}

}  // namespace

// For example, "a.b/TABLA" has no extension because its dot comes before the last separator.
bool dbf_has_extension(std::string_view name) {
    std::size_t sep = name.find_last_of("\\/");
    std::size_t dot = name.rfind('.');
    return dot != std::string_view::npos && (sep == std::string_view::npos || dot > sep);
}

int dbf_default_lock_wait_ms() {
    const char* v = std::getenv("CADASTRO_DBF_WAIT_MS");
    if (!v || !*v) return 10000;
    long ms = parse_long(v);
    // A negative value gives 0 (try the lock once) and anything over 600000 is capped at 10
    // minutes.
    return ms < 0 ? 0 : (ms > 600000 ? 600000 : static_cast<int>(ms));
}

bool dbf_is_open(const DbfTable& t) { return t.file != nullptr; }

// dbf_flush's result is lost here. directory, file_name, read_only, batched, lock_wait_ms,
// table_number and io_error are kept.
void dbf_close(DbfTable& t) {
    if (dbf_is_open(t)) dbf_flush(t);
    // Closing the file lets the lock go.
    t.file.reset();
    t.pending.reset();
    t.cache.reset();
    // Zeroing the sizes and setting cache_from to -1 keeps a reopened table from trusting the old
    // cache or batch.
    t.pending_bytes = t.pending_capacity = t.cache_capacity = t.cache_bytes = 0;
    t.cache_from = -1;
    t.dirty_from = t.dirty_to = 0;
    t.records_on_disk = 0;
    t.file_size = 0;
    t.descriptors.reset();
    t.positions.reset();
    t.record.reset();
    t.scratch.reset();
    t.header_length = t.record_length = t.field_count = 0;
    t.record_count = 0;
}

int dbf_open(DbfTable& t) {
    dbf_close(t);
    // The extension is added to file_name itself, so later opens and catalog lookups see the full
    // name.
    if (!dbf_has_extension(t.file_name)) t.file_name += ".DBF";
    t.path = t.directory.empty() ? t.file_name : t.directory + "/" + t.file_name;
    // Cleared so that an error from the previous file does not block appends to this one.
    t.io_error = 0;
    File f = open_existing(t.path, t.read_only ? "rb" : "r+b");
    if (!f) return -1;
    // -2 only when the wait ran out, which lock_file signals with EWOULDBLOCK. Any other flock
    // error gives -1.
    if (!lock_file(::fileno(f.get()), t.read_only, t.lock_wait_ms)) return errno == EWOULDBLOCK ? -2 : -1;
    std::int64_t length = file_length(f.get());
    if (length < kDbfHeaderSize || std::fread(t.header, 1, kDbfHeaderSize, f.get()) != kDbfHeaderSize) return -1;

    // Header bytes 4, 8 and 10 hold the record count, the header length and the record length.
    int hl = load_i16(t.header + 8), rl = load_i16(t.header + 10);
    std::int32_t count = load_i32(t.header + 4);
    // A header of fewer than 33 bytes holds no terminator after its 32; the
    // field count would be negative.
    if (hl < kDbfHeaderSize + 1 || hl > length || rl < 1 || count < 0) return -1;
    // Each field has one 32-byte descriptor between the 32-byte header and the terminator byte.
    // For example, a header length of 97 gives ((96 >> 5) - 1) = 2 fields, and 33 gives 0 fields.
    int n = ((hl - 1) >> 5) - 1;

    // nothrow allocations turn a shortage of memory into -1 instead of an exception. These buffers
    // are zero-filled.
    std::unique_ptr<unsigned char[]> desc(new (std::nothrow) unsigned char[static_cast<std::size_t>(n) * 32 + 1]());
    std::unique_ptr<int[]> pos(new (std::nothrow) int[static_cast<std::size_t>(n) + 1]());
    std::unique_ptr<unsigned char[]> rec(new (std::nothrow) unsigned char[static_cast<std::size_t>(rl)]());
    std::unique_ptr<char[]> scratch(new (std::nothrow) char[static_cast<std::size_t>(rl) + 1]());
    // Room for a whole number of records (at least one), the end-of-file byte
    // after a batch, and the deletion flags of its records set aside.
    auto url = static_cast<std::size_t>(rl);
    // For example, a record length of 50 gives 1310 records (65500 bytes), and a record longer
    // than 64 KiB still gets room for one.
    std::size_t cache_capacity = std::max<std::size_t>(1, kCacheBytes / url) * url;
    std::size_t batch_capacity = std::max<std::size_t>(1, kBatchBytes / url) * url;
    std::unique_ptr<unsigned char[]> cache(new (std::nothrow) unsigned char[cache_capacity]);
    std::unique_ptr<unsigned char[]> batch;
    // A read-only table gets no batch buffer, and pending_capacity stays 0.
    if (!t.read_only) batch.reset(new (std::nothrow) unsigned char[batch_capacity + 1 + batch_capacity / url]);
    if (!desc || !pos || !rec || !scratch || !cache || (!t.read_only && !batch)) return -1;
    auto dbytes = static_cast<std::size_t>(n) * kDbfDescriptorSize;
    // The descriptors are read from where the header's fread left the stream, right after byte 32.
    if (std::fread(desc.get(), 1, dbytes, f.get()) != dbytes) return -1;

    // Field lengths are bytes 0-255; the fields must lie inside the record.
    int at = 1;
    for (int k = 0; k < n; ++k) {
        pos[k] = at;
        // Byte 16 of a descriptor is the field length. Fields follow each other from byte 1, after
        // the deletion flag.
        at += desc[static_cast<std::size_t>(k) * kDbfDescriptorSize + 16];
        if (at > rl) return -1;
    }
    // A record longer than the whole file is only believable for a table
    // without records whose fields fill the record exactly.
    if (rl > length && !(count == 0 && at == rl)) return -1;

    // The table takes the file and buffers only here. It was closed at the start, so every earlier
    // return leaves it closed.
    t.file = std::move(f);
    t.header_length = hl;
    t.record_length = rl;
    t.record_count = count;
    t.field_count = n;
    t.descriptors = std::move(desc);
    t.positions = std::move(pos);
    t.record = std::move(rec);
    t.scratch = std::move(scratch);
    t.cache = std::move(cache);
    t.cache_capacity = cache_capacity;
    t.pending = std::move(batch);
    t.pending_capacity = t.read_only ? 0 : batch_capacity;
    t.records_on_disk = count;
    t.file_size = length;
    return 0;
}

int dbf_catalog_number(DbfTable& catalog, DbfTable& table) {
    // The catalog is only read: a shared lock lets other runs read it meanwhile.
    catalog.read_only = true;
    if (dbf_open(catalog) != 0) return 0;
    if (!dbf_has_extension(table.file_name)) table.file_name += ".DBF";
    long number = 0;
    bool found = walk_catalog(catalog, [&] {
        if (!same_table_name(with_extension(trim_view(dbf_field_text(catalog, 1))), table.file_name)) return false;
        number = field_number(catalog, 0);
        return true;
    });
    // The catalog is closed before the table is touched, whatever the walk found.
    dbf_close(catalog);
    if (!found) {
        dbf_close(table);
        table.table_number = 0;
        return 0;
    }
    // A number outside 32 bits is clamped. For example, 3000000000 becomes INT32_MAX.
    table.table_number = static_cast<std::int32_t>(std::clamp<long>(number, INT32_MIN, INT32_MAX));
    return 1;
}

int dbf_catalog_file_name(DbfTable& catalog, long number, std::string& file_name) {
    catalog.read_only = true;
    if (dbf_open(catalog) != 0) return -1;
    bool found = walk_catalog(catalog, [&] {
        if (field_number(catalog, 0) != number) return false;
        file_name = with_extension(trim_view(dbf_field_text(catalog, 1)));
        return true;
    });
    // file_name is changed only when a record matches.
    dbf_close(catalog);
    return found ? 1 : 0;
}

std::string dbf_write_error_text(const DbfTable& t) {
    return "Error al escribir la tabla " + t.path + ": " + std::strerror(t.io_error ? t.io_error : EIO);
}

std::string dbf_busy_text(const DbfTable& t) {
    return "La tabla " + t.path + " esta en uso por otro proceso; se ha esperado " +
           std::to_string(t.lock_wait_ms / 1000) + " s";
}

// The first matching field wins. When no field matches, position is left unchanged.
int dbf_find_field(const DbfTable& t, std::string_view name, int* position) {
    for (int k = 0; k < t.field_count; ++k) {
        if (pattern_match(dbf_field_name(t, k), name)) {
            if (position) *position = t.positions[k];
            return k;
        }
    }
    return -1;
}

int dbf_put_field(DbfTable& t, std::string_view name, const DbfValue& value, char type) {
    int k = dbf_find_field(t, name);
    if (k < 0) return -1;
    int len = dbf_field_length(t, k);
    int dec = dbf_field_decimals(t, k);
    char* out = reinterpret_cast<char*>(t.record.get()) + t.positions[k];
    char* buf = t.scratch.get();
    // room equals the size of scratch. snprintf returns the full length wanted even when it
    // truncates, and that length is what decides overflow.
    auto room = static_cast<std::size_t>(t.record_length) + 1;
    int n = 0;
    switch (type) {
        case 'S': {
            // "%-*s" on the text up to its first NUL, cut to the field.
            std::string_view s = value.text.substr(0, value.text.find('\0'));
            // For example, "AB" in a field of length 5 becomes "AB   ". Text stops at an embedded
            // NUL.
            std::size_t take = s.size() < static_cast<std::size_t>(len) ? s.size() : static_cast<std::size_t>(len);
            t.record[0] = ' ';
            if (take) std::memcpy(out, s.data(), take);
            std::memset(out + take, ' ', static_cast<std::size_t>(len) - take);
            return 0;
        }
        case 'D':
        case 'L':
        // For example, -5 in a field of length 3 gives " -5", and 12345 in the same field gives
        // "***".
        case 'N': n = std::snprintf(buf, room, "%*ld", len, value.integer); break;
        case 'F': n = std::snprintf(buf, room, "%*.*f", len, dec, value.real); break;
        // The value is rounded through float first. For example, 0.1 at 10 decimals prints
        // 0.1000000015.
        case 'f': n = std::snprintf(buf, room, "%*.*f", len, dec, static_cast<double>(static_cast<float>(value.real))); break;
        default: return -2;
    }
    t.record[0] = ' ';
    // A number cut to the field's width would read as another number.
    if (n < 0 || n > len)
        std::memset(out, '*', static_cast<std::size_t>(len));
    else
        std::memcpy(out, buf, static_cast<std::size_t>(len));
    return 0;
}

int dbf_append_record(DbfTable& t) {
    // INT32_MAX is refused because the header's 32-bit count could not hold one more record.
    if (!dbf_is_open(t) || t.read_only || t.record_count == INT32_MAX || t.io_error != 0) return -1;
    // Appending after the end of a cut file would leave a hole in the table.
    if (t.file_size < record_offset(t, static_cast<long>(t.records_on_disk) + 1)) {
        errno = EIO;
        fail(t);
        return -1;
    }
    auto rl = static_cast<std::size_t>(t.record_length);
    // The capacity is a whole number of records, so a full batch is written just before the record
    // that would not fit.
    if (t.pending_bytes + rl > t.pending_capacity && !write_batch(t)) return -1;
    std::memcpy(t.pending.get() + t.pending_bytes, t.record.get(), rl);
    t.pending_bytes += rl;
    // record_count includes pending records. Reads and writes of those records first flush the
    // batch.
    ++t.record_count;
    // Without batching the record goes out at once, and the count is taken back if that fails.
    if (!t.batched && !write_batch(t)) {
        --t.record_count;
        return -1;
    }
    return 0;
}

int dbf_flush(DbfTable& t) {
    if (!dbf_is_open(t)) return 0;
    // Changed cache bytes are written only after the batch succeeds. An earlier io_error skips
    // both writes and returns -1.
    if (t.io_error == 0 && write_batch(t)) write_back(t);
    return t.io_error == 0 ? 0 : -1;
}

long dbf_read_record(DbfTable& t, long n) {
    if (!dbf_is_open(t) || n < 1 || n > t.record_count) return -1;
    auto rl = static_cast<std::size_t>(t.record_length);
    // Records still gathered for appending are not in the file yet.
    if (n > t.records_on_disk && !write_batch(t)) return -1;
    std::int64_t at = record_offset(t, n);
    // The cache is reloaded when it holds no block or when record n does not lie wholly inside it.
    if (t.cache_from < 0 || at < t.cache_from || at + static_cast<std::int64_t>(rl) >
                                                     t.cache_from + static_cast<std::int64_t>(t.cache_bytes)) {
        // The block of whole records around record n, up to the last record.
        if (!write_back(t)) return -1;
        long per_block = static_cast<long>(t.cache_capacity / rl);
        // Blocks are aligned to multiples of per_block. For example, with 1310 records per block,
        // record 2000 loads records 1311 to 2620, or fewer when the table ends earlier.
        long first = (n - 1) / per_block * per_block + 1;
        long last = std::min<long>(first + per_block - 1, t.records_on_disk);
        std::int64_t from = record_offset(t, first);
        std::size_t want = static_cast<std::size_t>(last - first + 1) * rl;
        std::size_t got = read_at(fd_of(t), t.cache.get(), want, from);
        t.cache_from = from;
        // The amount read is cut to whole records, so a file that ends early caches fewer records.
        // A miss then returns -1 with the cache replaced but the record buffer unchanged.
        t.cache_bytes = got / rl * rl;
        if (at + static_cast<std::int64_t>(rl) > t.cache_from + static_cast<std::int64_t>(t.cache_bytes)) return -1;
    }
    std::memcpy(t.record.get(), t.cache.get() + (at - t.cache_from), rl);
    return n;
}

long dbf_write_record(DbfTable& t, long n) {
    if (!dbf_is_open(t) || t.read_only || n < 1 || n > t.record_count || t.io_error != 0) return -1;
    auto rl = static_cast<std::size_t>(t.record_length);
    if (n > t.records_on_disk && !write_batch(t)) return -1;
    std::int64_t at = record_offset(t, n);
    if (t.cache_from >= 0 && at >= t.cache_from &&
        at + static_cast<std::int64_t>(rl) <= t.cache_from + static_cast<std::int64_t>(t.cache_bytes)) {
        auto off = static_cast<std::size_t>(at - t.cache_from);
        std::memcpy(t.cache.get() + off, t.record.get(), rl);
        // The dirty range is widened to cover every changed record. Bytes in between are rewritten
        // from the cache, which holds what was read or already changed.
        if (t.dirty_to <= t.dirty_from) {
            t.dirty_from = off, t.dirty_to = off + rl;
        } else {
            t.dirty_from = std::min(t.dirty_from, off);
            t.dirty_to = std::max(t.dirty_to, off + rl);
        }
        // When batched, the change waits in the cache until the block is replaced or dbf_flush
        // runs.
        if (!t.batched && !write_back(t)) return -1;
        return n;
    }
    // A record outside the cached block is written straight to the file, and the cache is left as
    // it was.
    if (!write_at(fd_of(t), t.record.get(), rl, at)) {
        fail(t);
        return -1;
    }
    return n;
}

long dbf_find_record(DbfTable& t, long key) {
    if (!dbf_is_open(t) || t.record_count <= 0) return 0;
    // lo and hi are 0-based positions. The search relies on first fields ascending with position.
    long hi = static_cast<long>(t.record_count) - 1, lo = 0;
    // For example, key 5 in 100 records probes position 4 (record 5) first; key 0 or a negative
    // key probes position 0.
    long probe = key <= 0 ? 0 : (key - 1 > hi ? hi : key - 1);
    for (;;) {
        if (dbf_read_record(t, probe + 1) < 0) return 0;
        long v = field_number(t, 0);
        if (v == key) return probe + 1;
        if (hi <= lo) return 0;
        // hi keeps the probed position and lo moves past it. The loop ends with 0 once a
        // non-matching probe finds hi <= lo.
        if (key < v)
            hi = probe;
        else
            lo = probe + 1;
        probe = (hi + lo) / 2;
    }
}

int dbf_update_field(DbfTable& t, long n, std::string_view name, const DbfValue& value, char type) {
    if (dbf_read_record(t, n) < 0) return 1;
    if (dbf_put_field(t, name, value, type) != 0) return 2;
    if (dbf_write_record(t, n) < 0) return 2;
    return 0;
}

std::string_view dbf_field_name(const DbfTable& t, int index) {
    if (!valid_index(t, index)) return {};
    const char* p = reinterpret_cast<const char*>(descriptor(t, index));
    // The name runs to its first NUL or fills all 11 bytes.
    const void* nul = std::memchr(p, 0, kDbfFieldNameSize);
    return {p, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - p) : kDbfFieldNameSize};
}

char dbf_field_type(const DbfTable& t, int index) {
    return valid_index(t, index) ? static_cast<char>(descriptor(t, index)[11]) : '\0';
}

int dbf_field_length(const DbfTable& t, int index) { return valid_index(t, index) ? descriptor(t, index)[16] : 0; }

int dbf_field_decimals(const DbfTable& t, int index) { return valid_index(t, index) ? descriptor(t, index)[17] : 0; }

int dbf_field_position(const DbfTable& t, int index) { return valid_index(t, index) ? t.positions[index] : 0; }

// The view points into the record buffer, so the next read or put changes what it shows.
std::string_view dbf_field_text(const DbfTable& t, int index) {
    if (!valid_index(t, index)) return {};
    return {reinterpret_cast<const char*>(t.record.get()) + t.positions[index],
            static_cast<std::size_t>(dbf_field_length(t, index))};
}

bool dbf_record_deleted(const DbfTable& t) { return dbf_is_open(t) && t.record[0] == '*'; }

void dbf_blank_record(DbfTable& t) {
    // The deletion flag also becomes a blank, so the record counts as live.
    if (dbf_is_open(t)) std::memset(t.record.get(), ' ', static_cast<std::size_t>(t.record_length));
}

std::string dbf_record_image(const std::vector<DbfFieldDef>& fields, const std::vector<std::string>& values,
                             bool deleted) {
    std::string r(1, deleted ? '*' : ' ');
    for (std::size_t k = 0; k < fields.size(); ++k) {
        // A missing value gives an empty field.
        std::string v = k < values.size() ? values[k] : std::string();
        auto len = static_cast<std::size_t>(fields[k].length);
        if (v.size() > len) v.resize(len);
        std::string pad(len - v.size(), ' ');
        // For example, "42" in an N field of length 5 becomes "   42", and in a C field "42   ".
        r += (fields[k].type == 'N' || fields[k].type == 'F') ? pad + v : v + pad;
    }
    return r;
}

std::string dbf_table_image(const std::vector<DbfFieldDef>& fields, const std::vector<std::string>& records,
                            bool eof_byte) {
    // The record length counts the deletion-flag byte as well as the fields.
    std::size_t record_length = 1;
    for (const DbfFieldDef& f : fields) record_length += static_cast<std::size_t>(f.length);
    std::string s(kDbfHeaderSize, '\0');
    auto* header = reinterpret_cast<unsigned char*>(s.data());
    header[0] = 0x03;
    header[1] = 103;
    header[2] = 7;
    header[3] = 7;
    store_i32(header + 4, static_cast<std::int32_t>(records.size()));
    // For example, two fields give 32 + 64 + 1 = 97. The 1 is the '\r' terminator pushed after the
    // descriptors.
    store_u16(header + 8, static_cast<std::uint16_t>(kDbfHeaderSize + kDbfDescriptorSize * fields.size() + 1));
    store_u16(header + 10, static_cast<std::uint16_t>(record_length));
    for (const DbfFieldDef& f : fields) {
        std::string d(kDbfDescriptorSize, '\0');
        // Names longer than 11 bytes are cut. Shorter names keep the zero padding of d, which
        // dbf_field_name stops at.
        std::size_t n = std::min<std::size_t>(f.name.size(), kDbfFieldNameSize);
        d.replace(0, n, f.name.substr(0, n));
        d[11] = f.type;
        d[16] = static_cast<char>(f.length);
        d[17] = static_cast<char>(f.decimals);
        s += d;
    }
    s.push_back('\r');
    for (const std::string& r : records) s += r;
    if (eof_byte) s.push_back(static_cast<char>(kEndOfFile));
    return s;
}

}  // namespace cad
