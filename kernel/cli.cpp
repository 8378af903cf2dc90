// cli.cpp - the command-line front end, the shared option parsing of the
// programs and the one start that every graphical program's main() calls.
#include "kernel/cli.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cad {

bool stream_is_terminal(std::FILE* f) {
    int fd = ::fileno(f);
    return fd >= 0 && ::isatty(fd) != 0;
}

CliFrontEnd::CliFrontEnd(CliIo io_) : io(std::move(io_)) {
    tty = io.is_terminal(io.err);
    ask = io.is_terminal(io.in);
}

void CliFrontEnd::redraw() {
    if (!tty) return;
    std::string line = to_utf8(status, CodePage::Windows1252);
    std::fprintf(io.err, "\r%s%s%3d%%\x1b[K", line.c_str(), line.empty() ? "" : "  ", percent);
    std::fflush(io.err);
    line_shown = true;
}

void CliFrontEnd::clear_line() {
    if (!tty || !line_shown) return;
    std::fputs("\r\x1b[K", io.err);
    line_shown = false;
}

void CliFrontEnd::show_status(std::string_view text) {
    status.assign(text);
    if (status.empty() && percent == 0) return clear_line();
    redraw();
}

void CliFrontEnd::show_progress(int p) {
    percent = p;
    if (status.empty() && percent == 0) return clear_line();
    redraw();
}

static void put_text(std::FILE* to, std::string_view text, CodePage cp) {
    std::string s = to_utf8(text, cp);
    if (s.empty() || s.back() != '\n') s.push_back('\n');
    std::fputs(s.c_str(), to);
    std::fflush(to);
}

void CliFrontEnd::message_box(std::string_view text, CodePage cp, std::string_view caption) {
    clear_line();
    put_text(io.err, text, cp);
    if (tty && (!status.empty() || percent)) redraw();
}

void CliFrontEnd::info_box(std::string_view text, CodePage cp, std::string_view caption) {
    clear_line();
    put_text(io.out, text, cp);
}

void CliFrontEnd::info_line(std::string_view text, CodePage cp) { put_text(io.out, text, cp); }

// One typed line without its line end; false at the end of the input.
static bool read_line(std::FILE* in, std::string& line) {
    line.clear();
    int c;
    while ((c = std::fgetc(in)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    return c == '\n' || !line.empty();
}

bool CliFrontEnd::question_box(std::string_view text, CodePage cp, std::string_view caption) {
    if (!ask) return assume_yes;
    clear_line();
    std::string q = to_utf8(text, cp);
    while (!q.empty() && q.back() == '\n') q.pop_back();
    std::fprintf(io.err, "%s [s/n] ", q.c_str());
    std::fflush(io.err);
    std::string answer;
    if (!read_line(io.in, answer)) return false;
    return !answer.empty() && std::strchr("sSyY", answer[0]) != nullptr;
}

void CliFrontEnd::beep() {
    if (!tty) return;
    clear_line();
    std::fputc('\a', io.err);
    std::fflush(io.err);
}

namespace {
volatile std::sig_atomic_t g_stop = 1;

extern "C" void on_sigint(int) {
    if (g_stop == 0) ::_exit(130);
    g_stop = 0;
}
}  // namespace

volatile std::sig_atomic_t* install_cancel_handler() {
    g_stop = 1;
    struct sigaction sa {};
    sa.sa_handler = on_sigint;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    return &g_stop;
}

int usage_error(const CliSpec& spec, const std::string& what) {
    std::fprintf(stderr, "%s: %s\nusage: %s\nTry '%s --help'.\n", spec.program, what.c_str(), spec.usage,
                 spec.program);
    return kExitUsage;
}

int parse_arguments(int argc, char** argv, const CliSpec& spec, CliArgs& args) {
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (!options_done && a == "--") {
            options_done = true;
            continue;
        }
        if (!options_done && a.size() > 1 && a[0] == '-') {
            if (a == "--help" || a == "-h") {
                std::printf("usage: %s\n", spec.usage);
                return kExitCompleted;
            }
            if (a == "--version") {
                std::printf("%s %s\n", spec.program, CADASTRO_VERSION);
                return kExitCompleted;
            }
            if (a == "--gui") {
                args.gui = true;
                continue;
            }
            if (a.rfind("-C", 0) == 0 && a.rfind("--", 0) != 0) {
                if (a.size() > 2) {
                    args.directory = a.substr(2);
                } else if (i + 1 < argc) {
                    args.directory = argv[++i];
                } else {
                    return usage_error(spec, "-C needs a directory");
                }
                args.change_directory = true;
                continue;
            }
            if (a.rfind("--", 0) == 0) {
                std::string name = a.substr(2), value;
                bool inline_value = false;
                if (auto eq = name.find('='); eq != std::string::npos) {
                    value = name.substr(eq + 1);
                    name.resize(eq);
                    inline_value = true;
                }
                const CliOption* opt = nullptr;
                for (const auto& o : spec.options)
                    if (name == o.name) opt = &o;
                if (!opt) return usage_error(spec, "unknown option '" + a + "'");
                if (opt->takes_value) {
                    if (!inline_value) {
                        if (i + 1 >= argc) return usage_error(spec, "option '--" + name + "' needs a value");
                        value = argv[++i];
                    }
                    *opt->value = value;
                } else {
                    if (inline_value) return usage_error(spec, "option '--" + name + "' takes no value");
                    *opt->flag = true;
                }
                if (opt->seen) *opt->seen = true;
                continue;
            }
            return usage_error(spec, "unknown option '" + a + "'");
        }
        args.positional.push_back(a);
    }
    if (args.positional.size() > spec.max_positional) return usage_error(spec, "too many arguments");
    return -1;
}

int enter_directory(const CliSpec& spec, const CliArgs& args) {
    if (args.change_directory && ::chdir(to_native_path(args.directory).c_str()) != 0) {
        std::fprintf(stderr, "%s: cannot change into '%s': %s\n", spec.program, args.directory.c_str(),
                     std::strerror(errno));
        return kExitUsage;
    }
    return -1;
}

int parse_command_line(int argc, char** argv, const CliSpec& spec, CliArgs& args) {
    if (int status = parse_arguments(argc, argv, spec, args); status >= 0) return status;
    return enter_directory(spec, args);
}

int no_gui(const char* program) {
    std::fprintf(stderr, "%s: this build has no dialogs (Qt 6 Widgets was not found)\n", program);
    return kExitUsage;
}

int read_command_line(int argc, char** argv, const CliProgram& program, CliArgs& args) {
    if (int status = parse_command_line(argc, argv, program.spec, args); status >= 0) return status;
    return program.complete ? program.complete(args) : -1;
}

const char* const kInstalledDialogDir = CADASTRO_DIALOG_RELATIVE_DIR;

static bool is_executable_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string find_dialog_executable(const std::string& exe_path) {
    std::string dir = exe_path.substr(0, exe_path.rfind('/') + 1);
    if (dir.empty()) return {};
    for (std::string candidate : {dir + kDialogExecutable, dir + kInstalledDialogDir + "/" + kDialogExecutable})
        if (is_executable_file(candidate)) return candidate;
    return {};
}

// Replaces the process by "cadastro-dialogo PROGRAM ARGS…"; returns only when
// there is no dialog executable (false) or it could not be started (true).
static bool exec_dialog_executable(const char* program, int argc, char** argv) {
    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return false;
    std::string exe = find_dialog_executable(std::string(self, static_cast<std::size_t>(n)));
    if (exe.empty()) return false;
    std::vector<char*> words{exe.data(), const_cast<char*>(program)};
    words.insert(words.end(), argv + 1, argv + argc);
    words.push_back(nullptr);
    ::execv(exe.c_str(), words.data());
    std::fprintf(stderr, "%s: cannot start '%s': %s\n", program, exe.c_str(), std::strerror(errno));
    return true;
}

int command_line_main(int argc, char** argv, const CliProgram& program, CliIo io) {
    CliArgs args;
    if (int status = parse_arguments(argc, argv, program.spec, args); status >= 0) return status;
    // The dialog executable applies -C itself, as it reads the same arguments.
    if (args.gui && exec_dialog_executable(program.spec.program, argc, argv)) return kExitEarly;
    if (int status = enter_directory(program.spec, args); status >= 0) return status;
    if (program.complete)
        if (int status = program.complete(args); status >= 0) return status;
    if (args.gui) return no_gui(program.spec.program);
    CliFrontEnd fe(std::move(io));
    fe.assume_yes = program.assume_yes && *program.assume_yes;
    Hooks hooks{&fe, install_cancel_handler()};
    RunEnd end = program.run(hooks);
    if (program.beep_after_run) beep(hooks);
    return exit_status(end);
}

CliProgram sheet_list_command_line(const char* program, const char* usage, SheetListRun run,
                                   std::string& sheet_list) {
    CliProgram p;
    p.spec = {program, usage, 1, {}};
    p.complete = [&sheet_list](const CliArgs& args) {
        sheet_list = args.positional.empty() ? "TREN" : args.positional[0];
        return -1;
    };
    p.run = [run, &sheet_list](Hooks& hooks) { return run(hooks, sheet_list); };
    return p;
}

}  // namespace cad
