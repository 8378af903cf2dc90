// fixtures.cpp - small writers of element files, sheet lists and records for the tests.
#include "testsupport/fixtures.h"

#include <sys/resource.h>

#include "kernel/output_file.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace cad::test {

// Builds the fixed-column header record from a blank 80-character line: "TUP1" (the second letter
// is `modalidad`) at columns 0 to 3, up to six characters of `municipio` from column 5, up to 26
// of `name` from column 20, fixed fields at 15, 47 and 55, `huso` right-aligned in columns 62 and
// 63, and `escala` in columns 68 to 72. With the defaults, columns 62 to 63 hold "30" and 68 to 72
// hold " 1000".
std::string header_line(char modalidad, int huso, int escala, std::string_view municipio, std::string_view name) {
    std::string h(80, ' ');
    h[0] = 'T';
    h[1] = modalidad;
    h[2] = 'P';
    h[3] = '1';
    std::string mun(municipio.substr(0, 6));
    h.replace(5, mun.size(), mun);
    h.replace(15, 4, "0101");
    std::string nm(name.substr(0, 26));
    h.replace(20, nm.size(), nm);
    h.replace(47, 7, "EMPRESA");
    h.replace(55, 7, "0112026");
    char buf[16];
    std::snprintf(buf, sizeof buf, "%2d", huso);
    h.replace(62, 2, buf);
    std::snprintf(buf, sizeof buf, "%5d", escala);
    h.replace(68, 5, buf);
    return h;
}

// resize both pads and cuts, so the result is always exactly 80 characters.
std::string sheet_line(std::string_view sheet_name) {
    std::string s = "/" + std::string(sheet_name);
    s.resize(80, ' ');
    return s;
}

TempDir::TempDir() {
    char tmpl[] = "/tmp/cadtestXXXXXX";
    // mkdtemp creates a new directory and writes its name over the X's of `tmpl`, so `tmpl` must
    // be a writable array and not a literal.
    char* p = ::mkdtemp(tmpl);
    path = p ? p : "/tmp";
}
TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}
void TempDir::write(std::string_view name, std::string_view bytes) const { write_file(file(name), bytes); }
std::string TempDir::read(std::string_view name) const { return read_file(file(name)); }
bool TempDir::exists(std::string_view name) const { return std::filesystem::exists(file(name)); }

// An unopenable file and an empty file both give "".
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Truncates any earlier content; failures are not reported.
void write_file(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Cuts every 80 bytes with no regard to newlines, so 170 bytes give records of 80, 80 and 10.
std::vector<std::string> records(std::string_view bytes) {
    std::vector<std::string> r;
    for (std::size_t i = 0; i < bytes.size(); i += 80) r.emplace_back(bytes.substr(i, 80));
    return r;
}

std::string rec80(std::string_view text) {
    std::string s(text);
    s.resize(80, ' ');
    return s;
}

std::string bin(std::string_view program) { return std::string(CADASTRO_BIN_DIR) + "/" + std::string(program); }

// Forks, and the child redirects stdin, stdout and stderr to files in a private TempDir and then
// execv's `program`. Because execv does no PATH search, `program` must be a path such as one from
// bin(). The parent waits, then reads both captures before `cap` removes them on return.
Result run_program(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                   std::string_view input) {
    Result res;
    // Captures go to a private directory, so parallel runs in one dir never mix.
    TempDir cap;
    std::string out_path = cap.file("stdout"), err_path = cap.file("stderr"), in_path = cap.file("stdin");
    write_file(in_path, input);
    pid_t pid = ::fork();
    if (pid == 0) {
        // The capture paths are absolute, so they still resolve after the chdir. Exit code 127
        // reports a failed chdir or exec.
        if (::chdir(dir.c_str()) != 0) ::_exit(127);
        int in = ::open(in_path.c_str(), O_RDONLY);
        int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // argv[0] is the program path, and execv needs the list to end with a null pointer.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A normal exit gives its code. A signal gives 128 plus the signal number, so SIGKILL gives
    // 137.
    res.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    res.out = read_file(out_path);
    res.err = read_file(err_path);
    return res;
}

// Builds a job in a fresh directory: a TREN holding one header and sheet 30SVK1234N, a code table
// holding only "*", and the element file SVK1234N.bin. It then runs `run` there with a recording
// front end.
SheetExport export_one_sheet(RunEnd (*run)(Hooks&, std::string_view), const char* output,
                             const std::vector<Elem>& elems, int escala) {
    TempDir d;
    d.write("TREN", header_line('U', 30, escala) + "\n" + sheet_line("30SVK1234N") + "\n");
    d.write("CATASTRO.TAB", "*\n");
    d.write("SVK1234N.bin", element_file(elems));
    // Declared after `d`, so it is destroyed first and the old directory is restored before `d`
    // removes the job.
    ChangeDir cd(d.path);
    RecordingFrontEnd fe;
    Hooks hooks{&fe};
    SheetExport o;
    o.end = run(hooks, "TREN");
    o.recs = records(d.read(output));
    o.log = d.read(std::string(output) + ".err");
    // Drops the header record, then a sheet record, which is recognised by its leading '/'.
    if (!o.recs.empty()) o.recs.erase(o.recs.begin());
    if (!o.recs.empty() && o.recs[0][0] == '/') o.recs.erase(o.recs.begin());
    const std::string opened = "Transformando el fichero.. SVK1234N.bin\n";
    // rfind at position 0 is a prefix test, so the line is only removed when it opens the log.
    if (o.log.rfind(opened, 0) == 0) o.log.erase(0, opened.size());
    o.messages = fe.messages;
    return o;
}

ChangeDir::ChangeDir(const std::string& dir) {
    // Saved before the change, because current_path(dir) throws on failure and the destructor then
    // never runs.
    old = std::filesystem::current_path().string();
    std::filesystem::current_path(dir);
}
ChangeDir::~ChangeDir() {
    std::error_code ec;
    std::filesystem::current_path(old, ec);
}

// Only the soft limit changes, so the hard limit stays as it was. ignore_file_size_signal is
// called before the limit is lowered.
FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
    ignore_file_size_signal();
    rlimit r;
    ::getrlimit(RLIMIT_FSIZE, &r);
    old_soft = r.rlim_cur;
    r.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &r);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit r;
    ::getrlimit(RLIMIT_FSIZE, &r);
    // Restores the saved soft limit, whatever it was changed to in the meantime.
    r.rlim_cur = old_soft;
    ::setrlimit(RLIMIT_FSIZE, &r);
}

}  // namespace cad::test
