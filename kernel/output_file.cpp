// output_file.cpp - an output file written beside its final name and moved over it.
#include "kernel/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace cad {

namespace {

// Writes each output into a temporary beside its final name that was created exclusively. A commit
// flushes it, syncs it, renames it over the final name in one step and syncs the folder.
// output_create checks the final name, removes temporaries left by dead processes and opens the
// temporary with a buffer of kOutputBufferSize bytes. output_park and output_reopen close the
// temporary and open it again between writes, close_checked commits it and output_discard drops
// it. error keeps the errno that ended the file, and an empty temp_name marks a handle with
// nothing left to commit.
std::string folder_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Syncing the folder makes the rename itself reach the disk, not only the file's bytes; a folder
// that cannot be opened is skipped.
void sync_folder(const std::string& path) {
    int fd = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Removes what killed runs left of `path`: temporaries "NAME.~PID.N" whose
// process is gone. A live run's temporaries are never touched.
void remove_leftovers(const std::string& path) {
    std::size_t slash = path.rfind('/');
    std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1) + ".~";
    DIR* dir = ::opendir(folder_of(path).c_str());
    if (!dir) return;
    while (const dirent* d = ::readdir(dir)) {
        std::string_view name = d->d_name;
        // Only names of the form BASE.~DIGITS.DIGITS pass these checks, for example
        // "out.txt.~4312.0", which gives pid 4312.
        if (name.size() <= base.size() || name.compare(0, base.size(), base) != 0) continue;
        std::string_view rest = name.substr(base.size());
        std::size_t dot = rest.find('.');
        if (dot == std::string_view::npos || dot == 0 || dot + 1 == rest.size()) continue;
        if (rest.find_first_not_of("0123456789.") != std::string_view::npos) continue;
        // More than nine digits are skipped, so the pid stays inside the 32-bit range of
        // parse_i32.
        if (dot > 9) continue;
        int pid = parse_i32(rest.substr(0, dot));
        if (pid <= 0) continue;
        // Signal 0 only probes the process. The file is removed only on ESRCH, so the files of a
        // live process, or of one this user may not signal (EPERM), stay.
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
        std::string victim = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + std::string(name);
        struct stat st;
        // lstat keeps a link or a folder with a matching name from being unlinked.
        if (::lstat(victim.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(victim.c_str());
    }
    ::closedir(dir);
}

}  // namespace

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        reset();
        stream = std::move(other.stream);
        final_name = std::move(other.final_name);
        temp_name = std::move(other.temp_name);
        buffer = std::move(other.buffer);
        error = other.error;
        // The moved-from handle has a null stream; with its temp_name left set, its destructor
        // would commit the temporary through close_checked.
        other.temp_name.clear();
    }
    return *this;
}

OutputFile& OutputFile::operator=(File&& plain) noexcept {
    // The previous file is committed or discarded before the plain stream takes its place.
    reset();
    stream = std::move(plain);
    temp_name.clear();
    final_name.clear();
    error = 0;
    return *this;
}

OutputFile::~OutputFile() { reset(); }

void OutputFile::reset() {
    if (temp_name.empty()) {
        stream.reset();
        return;
    }
    // A stream in error drops the temporary, so the old final file stays.
    if (stream && std::ferror(stream.get())) {
        output_discard(*this);
        return;
    }
    close_checked(*this);
}

bool output_create(OutputFile& f, std::string_view name) {
    f.reset();
    f.error = 0;
    f.final_name = to_native_path(name);
    // A final name that could not be replaced fails now, as opening it would:
    // a folder, or a file without write permission.
    struct stat st;
    // A link at the final name is not checked, because rename replaces the link itself and not its
    // target.
    if (::lstat(f.final_name.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        int refused = S_ISDIR(st.st_mode) ? EISDIR : ::access(f.final_name.c_str(), W_OK) != 0 ? EACCES : 0;
        if (refused) {
            f.error = refused;
            return false;
        }
    }
    remove_leftovers(f.final_name);
    // A fresh name beside the final one; an existing file or link of that name is never used.
    int fd = -1;
    // O_EXCL with O_NOFOLLOW fails on any existing name, a dangling link included. EEXIST tries
    // the next suffix and any other error stops the loop; after 1000 taken names errno is EEXIST.
    for (int attempt = 0; attempt < 1000 && fd < 0; ++attempt) {
        f.temp_name = f.final_name + ".~" + std::to_string(::getpid()) + "." + std::to_string(attempt);
        fd = ::open(f.temp_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        f.error = errno;
        f.temp_name.clear();
        return false;
    }
    f.stream.reset(::fdopen(fd, "w+b"));
    if (!f.stream) {
        f.error = errno;
        ::close(fd);
        ::unlink(f.temp_name.c_str());
        f.temp_name.clear();
        return false;
    }
    // The buffer outlives the stream, so output_reopen gives the same memory back to the reopened
    // stream.
    if (!f.buffer) f.buffer.reset(new char[kOutputBufferSize]);
    std::setvbuf(f.stream.get(), f.buffer.get(), _IOFBF, kOutputBufferSize);
    return true;
}

bool output_park(OutputFile& f) {
    // Releasing first leaves the handle empty even when the flush or the close fails; the
    // temporary stays on disk.
    std::FILE* s = f.stream.release();
    if (!s) return f.error == 0;
    bool ok = std::fflush(s) == 0 && std::ferror(s) == 0;
    // The first recorded error is kept, and EIO is used when errno is zero.
    if (!ok && f.error == 0) f.error = errno ? errno : EIO;
    if (std::fclose(s) != 0 && ok) {
        ok = false;
        f.error = errno;
    }
    return ok;
}

bool output_reopen(OutputFile& f) {
    // A handle with a recorded error is never reopened; only close_checked or output_discard
    // removes its temporary.
    if (f.temp_name.empty() || f.error) return false;
    int fd = ::open(f.temp_name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) f.stream.reset(::fdopen(fd, "r+b"));
    if (!f.stream) {
        f.error = errno;
        if (fd >= 0) ::close(fd);
        return false;
    }
    std::setvbuf(f.stream.get(), f.buffer.get(), _IOFBF, kOutputBufferSize);
    return true;
}

bool close_checked(OutputFile& f) {
    if (f.temp_name.empty()) return close_checked(f.stream);
    std::FILE* s = f.stream.release();
    // An error recorded earlier skips the sync and the rename, and the temporary is unlinked.
    bool ok = f.error == 0;
    if (s) {
        if (std::fflush(s) != 0 || std::ferror(s) != 0) {
            if (ok) f.error = errno ? errno : EIO;
            ok = false;
        }
        // The sync comes before the rename, so the final name is moved over bytes that are already
        // on disk.
        if (ok && ::fsync(::fileno(s)) != 0) {
            f.error = errno;
            ok = false;
        }
        if (std::fclose(s) != 0 && ok) {
            f.error = errno;
            ok = false;
        }
    } else if (ok) {
        // A parked temporary: its bytes are synced through a descriptor of its own.
        int fd = ::open(f.temp_name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) {
            f.error = errno;
            ok = false;
        }
        if (fd >= 0) ::close(fd);
    }
    if (ok && ::rename(f.temp_name.c_str(), f.final_name.c_str()) != 0) {
        f.error = errno;
        ok = false;
    }
    if (ok)
        sync_folder(f.final_name);
    else
        ::unlink(f.temp_name.c_str());
    // With temp_name empty, a later reset or destructor only resets the null stream.
    f.temp_name.clear();
    return ok;
}

void output_discard(OutputFile& f) {
    f.stream.reset();
    if (!f.temp_name.empty()) ::unlink(f.temp_name.c_str());
    f.temp_name.clear();
}

std::string output_failure(const OutputFile& f, std::string_view name) {
    std::string text(name);
    if (f.error) text.append(": ").append(std::strerror(f.error));
    return text;
}

bool name_leaves_folder(std::string_view name) {
    if (name.empty()) return false;
    if (name[0] == '/' || name[0] == '\\') return true;
    if (name.size() > 1 && name[1] == ':') return true;  // a drive letter
    std::size_t start = 0;
    // The loop runs up to start == size, so the component after a trailing separator is examined
    // too. Trailing blanks are trimmed, so ".. " counts as ".."; "a\.. \b" gives true, "a..b/c"
    // gives false.
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view comp = name.substr(start, end - start);
        while (!comp.empty() && comp.back() == ' ') comp.remove_suffix(1);
        if (comp == "..") return true;
        start = end + 1;
    }
    return false;
}

// With SIGXFSZ ignored, a write past the limit fails with EFBIG, and the stream's error flag and
// close_checked report it.
void ignore_file_size_signal() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace cad
