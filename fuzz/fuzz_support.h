// fuzz_support.h - where the fuzz harnesses put an input: a scratch directory
// per input for whole program runs, or memory for the readers.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "kernel/platform.h"

namespace cad::fuzz {

/// Creates a fresh directory, changes into it, and removes it afterwards.
/// It goes in /dev/shm where there is one: the programs flush their outputs
/// to disk before moving them into place, which costs nothing in memory and
/// would otherwise bound the harness to a few dozen inputs a second.
struct Scratch {
    std::string dir, old;
    Scratch() {
        char shm[] = "/dev/shm/cadfuzzXXXXXX";
        char tmp[] = "/tmp/cadfuzzXXXXXX";
        dir = ::mkdtemp(shm) ? shm : ::mkdtemp(tmp) ? tmp : "/tmp";
        old = std::filesystem::current_path().string();
        std::filesystem::current_path(dir);
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::current_path(old, ec);
        std::filesystem::remove_all(dir, ec);
    }
    void write(const std::string& name, std::string_view bytes) const {
        std::ofstream out(dir + "/" + name, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
};

inline std::string_view as_view(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

/// A read-only stream over the bytes themselves; null only when the C
/// library cannot make one.
inline File mem_stream(std::string_view bytes) {
    static char none = 0;  // fmemopen wants a buffer even for no bytes
    void* buf = bytes.empty() ? &none : const_cast<char*>(bytes.data());
    return File{::fmemopen(buf, bytes.size(), "rb")};
}

/// A stream that keeps nothing, for the logs the readers write; one per process.
inline std::FILE* null_log() {
    static File log{std::fopen("/dev/null", "w")};
    return log.get();
}

/// A file in memory with a name that opens it (/proc/self/fd/N), for readers
/// that open a path: loading an input costs no directory and no disk.
struct MemFile {
    int fd;
    std::string path;
    explicit MemFile(const char* name)
        : fd(::memfd_create(name, MFD_CLOEXEC)), path("/proc/self/fd/" + std::to_string(fd)) {
        if (fd < 0) std::abort();
    }
    ~MemFile() { ::close(fd); }
    MemFile(const MemFile&) = delete;
    MemFile& operator=(const MemFile&) = delete;

    /// Makes the file hold exactly `bytes`.
    void load(std::string_view bytes) const {
        if (::ftruncate(fd, 0) != 0) std::abort();
        for (std::size_t done = 0; done < bytes.size();) {
            ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            if (n <= 0) std::abort();
            done += static_cast<std::size_t>(n);
        }
    }
};

/// A directory made once per process whose entries are links to memory
/// files, for readers that want a name of their own in a given directory.
struct LinkDir {
    std::string dir;
    LinkDir() {
        char tmpl[] = "/tmp/cadfuzzmemXXXXXX";
        if (!::mkdtemp(tmpl)) std::abort();
        dir = tmpl;
    }
    ~LinkDir() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    LinkDir(const LinkDir&) = delete;
    LinkDir& operator=(const LinkDir&) = delete;

    void link(const std::string& name, const MemFile& target) const {
        if (::symlink(target.path.c_str(), (dir + "/" + name).c_str()) != 0) std::abort();
    }
};

}  // namespace cad::fuzz
