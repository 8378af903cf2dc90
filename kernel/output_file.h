// output_file.h - an output file written beside its final name and moved over it.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "kernel/platform.h"

namespace cad {

/// Bytes of an output file's stdio buffer.
constexpr std::size_t kOutputBufferSize = 1 << 16;

/// One output file of a run. The bytes go to a temporary name created beside
/// the final one (exclusively, never through a link); a commit flushes them to
/// disk and renames the temporary over the final name, so the final name
/// holds the old file or the whole new one, never a cut one. A handle that
/// goes without a commit commits what was written (a run that ends early
/// keeps its bytes) unless a write failed: then the temporary is removed and
/// the old file stays.
struct OutputFile {
    File stream;
    std::string final_name, temp_name;  ///< temp_name empty: a plain stream (tests), closed as is
    std::unique_ptr<char[]> buffer;
    int error = 0;  ///< errno of the first failure of a create, flush, sync or rename

    OutputFile() = default;
    OutputFile(OutputFile&&) noexcept = default;
    OutputFile& operator=(OutputFile&& other) noexcept;
    /// Takes a plain stream written in place (no temporary, no rename).
    OutputFile& operator=(File&& plain) noexcept;
    ~OutputFile();

    std::FILE* get() const { return stream.get(); }
    explicit operator bool() const { return stream != nullptr; }
    /// Commits, or drops the temporary when a write failed; see close_checked.
    void reset();
};

/// Creates the temporary of `name` ("\" taken as "/") for writing and reading.
/// False (with `error`) when it cannot be created, or when the final name is a
/// folder or a file without write permission.
bool output_create(OutputFile& f, std::string_view name);

/// Flushes, syncs and closes the stream, keeping the temporary for a later
/// output_reopen and commit. False when a write failed.
bool output_park(OutputFile& f);
/// Opens a parked temporary again for reading and writing.
bool output_reopen(OutputFile& f);

/// Flushes the bytes, syncs them, renames the temporary over the final name
/// and syncs the folder. On any failure the temporary is removed, the old file
/// stays and `error` says why. The handle is empty afterwards.
bool close_checked(OutputFile& f);
/// Closes and removes the temporary: the final name keeps the old file.
void output_discard(OutputFile& f);

/// "name: reason" for a message about a failed output.
std::string output_failure(const OutputFile& f, std::string_view name);

/// A name read from data or typed that would leave its folder: absolute, or
/// with a ".." component ("\" and "/" both separate).
bool name_leaves_folder(std::string_view name);

/// Makes a write past the file-size limit fail like a full disk instead of
/// killing the process.
void ignore_file_size_signal();

}  // namespace cad
