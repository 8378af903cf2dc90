// cli.cpp - the command-line front end, the shared option parsing of the
// programs and the one start that every graphical program's main() calls.
#include "kernel/cli.h"

#include "kernel/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace cad {

// A stream with no descriptor (fileno below zero) counts as not a terminal.
bool stream_is_terminal(std::FILE* f) {
    int fd = ::fileno(f);
    return fd >= 0 && ::isatty(fd) != 0;
}

// Monotonic milliseconds for pacing progress redraws; only differences between two calls mean
// anything.
std::int64_t steady_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The status line goes to io.err, so that stream decides tty; questions are read from io.in, so
// asking needs that stream to be a terminal. TERM "dumb" makes redraw print plain lines without
// carriage returns or escape codes.
CliFrontEnd::CliFrontEnd(CliIo io_) : io(std::move(io_)) {
    tty = io.is_terminal(io.err);
    ask = io.is_terminal(io.in);
    dumb = io.term == "dumb";
}

// Builds the status text converted from Windows-1252 to UTF-8, then "hoja N de M" when a sheet
// count is known, then the percentage right-aligned in three columns.
std::string CliFrontEnd::progress_text() const {
    std::string line = display_utf8(status, CodePage::Windows1252);
    int shown = percent;
    if (sheets > 0 && sheet > 0) {
        line += format("%shoja %d de %d", line.empty() ? "" : "  ", sheet, sheets);
        // The job's percentage: the sheets done and the part read of this one.
        shown = static_cast<int>((static_cast<long>(sheet - 1) * 100 + percent) / sheets);
        // Caps the shown value at 100 even if percent goes above it.
        if (shown > 100) shown = 100;
    }
    return line + format("%s%3d%%", line.empty() ? "" : "  ", shown);
}

// text_changed is false when only the percentage moved; nothing is drawn off a terminal or with
// quiet set.
void CliFrontEnd::redraw(bool text_changed) {
    if (!tty || quiet) return;
    std::string line = progress_text();
    if (dumb) {
        // Plain lines: one per status, none for the percentage alone.
        if (!text_changed || line == drawn) return;
        std::fprintf(io.err, "%s\n", line.c_str());
        std::fflush(io.err);
        drawn = line;
        return;
    }
    // Without a clock there is no pacing; with one, a percentage-only change within 100 ms of the
    // last draw is skipped, while a status change always draws; a negative last_draw lets a draw
    // through.
    if (io.now_ms) {
        std::int64_t now = io.now_ms();
        if (!text_changed && last_draw >= 0 && now - last_draw < 100) return;
        last_draw = now;
    }
    // The carriage return goes back to column one and ESC [K erases the rest, so a shorter line
    // leaves no tail of the previous one.
    std::fprintf(io.err, "\r%s\x1b[K", line.c_str());
    std::fflush(io.err);
    drawn = line;
    line_shown = true;
}

// Only a line drawn with a carriage return is erased; dumb-terminal lines never set line_shown, so
// they stay.
void CliFrontEnd::clear_line() {
    if (!tty || !line_shown) return;
    std::fputs("\r\x1b[K", io.err);
    line_shown = false;
}

// Each non-empty status counts as the next sheet, capped at the sheet count; an empty status with
// zero percent erases the line instead of drawing.
void CliFrontEnd::show_status(std::string_view text) {
    // An export shows one status per sheet it reads.
    if (!text.empty() && sheet < sheets) ++sheet;
    status.assign(text);
    if (status.empty() && percent == 0) return clear_line();
    redraw();
}

// Goes through redraw(false), so it is subject to the 100 ms pacing.
void CliFrontEnd::show_progress(int p) {
    percent = p;
    if (status.empty() && percent == 0) return clear_line();
    redraw(false);
}

// Converts to UTF-8, ends the text with exactly one added newline if it lacks one, and flushes so
// it appears before any later redraw.
static void put_text(std::FILE* to, std::string_view text, CodePage cp) {
    std::string s = display_utf8(text, cp);
    if (s.empty() || s.back() != '\n') s.push_back('\n');
    std::fputs(s.c_str(), to);
    std::fflush(to);
}

// Erases the status line, prints the text on io.err, then redraws the status line below it if
// there was one to show.
void CliFrontEnd::message_box(std::string_view text, CodePage cp, std::string_view caption) {
    clear_line();
    put_text(io.err, text, cp);
    if (tty && (!status.empty() || percent)) redraw();
}

void CliFrontEnd::explain(std::string_view text, CodePage cp) { message_box(text, cp, {}); }

// Prints on io.out and does not redraw the status line afterwards.
void CliFrontEnd::info_box(std::string_view text, CodePage cp, std::string_view caption) {
    clear_line();
    put_text(io.out, text, cp);
}

// Status output is on io.err while listed lines go to io.out; on one terminal both would otherwise
// share a line.
void CliFrontEnd::info_line(std::string_view text, CodePage cp) {
    // A listed line never shares the terminal's line with the status line.
    clear_line();
    put_text(io.out, text, cp);
}

// One typed line without its line end; false at the end of the input.
static bool read_line(std::FILE* in, std::string& line) {
    line.clear();
    int c;
    while ((c = std::fgetc(in)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    // True when a newline ended the line or a last line without newline had text; false at end of
    // input with nothing read.
    return c == '\n' || !line.empty();
}

// assume_yes answers yes without asking; with no terminal on input the answer is no; otherwise the
// question is printed on io.err with "[s/n]" and one line is read.
bool CliFrontEnd::question_box(std::string_view text, CodePage cp, std::string_view caption) {
    if (assume_yes) return true;
    if (!ask) return false;
    clear_line();
    std::string q = display_utf8(text, cp);
    while (!q.empty() && q.back() == '\n') q.pop_back();
    std::fprintf(io.err, "%s [s/n] ", q.c_str());
    std::fflush(io.err);
    std::string answer;
    if (!read_line(io.in, answer)) return false;
    // Yes only when the answer starts with s, S, y or Y; an empty line or end of input is no.
    return !answer.empty() && std::strchr("sSyY", answer[0]) != nullptr;
}

// Writes a BEL character to io.err, after erasing the status line so the line is not left half
// drawn.
void CliFrontEnd::beep() {
    if (!tty || quiet) return;
    clear_line();
    std::fputc('\a', io.err);
    std::fflush(io.err);
}

namespace {
// 1 means keep running; 0 means a stop was asked for. The run polls the pointer that
// install_cancel_handler returns.
volatile std::sig_atomic_t g_stop = 1;

// A first Ctrl-C only sets the flag for the run to notice; a second one before the flag is reset
// ends the process at once with status 130, using _exit, which may be called from a signal
// handler.
extern "C" void on_sigint(int) {
    if (g_stop == 0) ::_exit(130);
    g_stop = 0;
}
}  // namespace

// Resets the flag to 1 on every install, so an earlier Ctrl-C does not cancel a new run.
volatile std::sig_atomic_t* install_cancel_handler() {
    g_stop = 1;
    struct sigaction sa {};
    sa.sa_handler = on_sigint;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    return &g_stop;
}

// Prints the problem, the usage line and a --help hint on stderr, and returns kExitUsage for the
// caller to use as exit status.
int usage_error(const CliSpec& spec, const std::string& what) {
    std::fprintf(stderr, "%s: %s\nusage: %s\nTry '%s --help'.\n", spec.program, what.c_str(), spec.usage.c_str(),
                 spec.program);
    return kExitUsage;
}

// Returns a status of zero or more when the program must exit with it (help, version, usage
// error), or -1 to carry on. After "--" every word is positional, and a lone "-" is positional
// too.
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
                if (!spec.help.empty())
                    std::fputs(spec.help.c_str(), stdout);
                else
                    std::printf("usage: %s\n", spec.usage.c_str());
                return kExitCompleted;
            }
            if (a == "-q" || a == "--quiet") {
                args.quiet = true;
                continue;
            }
            if (a == "--version") {
                std::printf("%s %s\n", spec.program, CADASTRO_VERSION);
                return kExitCompleted;
            }
            if (a == "--gui") {
                args.gui = true;
                continue;
            }
            // -C takes its directory attached ("-C/datos") or as the next word; a trailing -C with
            // nothing after is a usage error. The directory is only recorded here and entered by
            // enter_directory.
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
                // "--name=value" splits at the first '=', so the value may itself contain '='.
                if (auto eq = name.find('='); eq != std::string::npos) {
                    value = name.substr(eq + 1);
                    name.resize(eq);
                    inline_value = true;
                }
                const CliOption* opt = nullptr;
                // If the spec held two options with the same name, the later one would be used.
                for (const auto& o : spec.options)
                    if (name == o.name) opt = &o;
                if (!opt) return usage_error(spec, "unknown option '" + a + "'");
                // A value option takes the next word even if it starts with '-'; a flag rejects
                // "=value". seen is set in both cases.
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
    // Checked after the loop, so --help or --version anywhere wins over too many arguments.
    if (args.positional.size() > spec.max_positional) return usage_error(spec, "too many arguments");
    return -1;
}

// Returns -1 when there is no -C or the change succeeded, matching parse_arguments' convention.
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

// complete runs after the directory change, so it can fill defaults from the parsed words or
// return an exit status.
int read_command_line(int argc, char** argv, const CliProgram& program, CliArgs& args) {
    if (int status = parse_command_line(argc, argv, program.spec, args); status >= 0) return status;
    return program.complete ? program.complete(args) : -1;
}

const char* const kInstalledDialogDir = CADASTRO_DIALOG_RELATIVE_DIR;

// A regular file that this process may execute.
static bool is_executable_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Looks beside the running program, then in the install-relative directory under it. Example:
// "/usr/bin/puntos" gives "/usr/bin/"; a path without '/' gives an empty directory (npos + 1 is 0)
// and no result.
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
    // readlink writes no terminating NUL, so the string is built from the returned length n.
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return false;
    std::string exe = find_dialog_executable(std::string(self, static_cast<std::size_t>(n)));
    if (exe.empty()) return false;
    // The new argument list is the dialog executable, the program name, then the original words
    // after argv[0] (--gui and -C included), with the null terminator execv requires; execv only
    // returns on failure.
    std::vector<char*> words{exe.data(), const_cast<char*>(program)};
    words.insert(words.end(), argv + 1, argv + argc);
    words.push_back(nullptr);
    ::execv(exe.c_str(), words.data());
    std::fprintf(stderr, "%s: cannot start '%s': %s\n", program, exe.c_str(), std::strerror(errno));
    return true;
}

namespace {

using Seen = OutputStamps::Stamp;

// Device, inode, modification time to the nanosecond and size identify a write; a missing path or
// non-regular file gives a stamp with exists false.
Seen look(const std::string& path) {
    Seen s;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.mtime_sec = st.st_mtim.tv_sec;
    s.mtime_nsec = st.st_mtim.tv_nsec;
    s.size = st.st_size;
    return s;
}

// Any difference counts as changed, so a rewrite that keeps the size but changes the time or inode
// is seen.
bool same(const Seen& a, const Seen& b) {
    return a.exists == b.exists && a.dev == b.dev && a.ino == b.ino && a.mtime_sec == b.mtime_sec &&
           a.mtime_nsec == b.mtime_nsec && a.size == b.size;
}

// Lines of a text file, and how many of them are problems by `is_problem`.
template <class Pred>
long count_lines(const std::string& path, Pred is_problem) {
    // A file that cannot be opened counts 0; a Partial read counts its line and then ends the
    // count.
    File f = open_existing(path, "rb");
    if (!f) return 0;
    long n = 0;
    std::string line;
    for (;;) {
        LineRead r = read_text_line(f.get(), line, 256);
        if (r == LineRead::End) break;
        if (is_problem(line)) ++n;
        if (r == LineRead::Partial) break;
    }
    return n;
}

// Empty lines and lines of only spaces, tabs and CR are blank.
bool blank(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

}  // namespace

long count_output(const std::string& path, RunOutput::Kind kind) {
    switch (kind) {
        case RunOutput::Records: {
            Seen s = look(path);
            // Fixed 80-byte records: 400 bytes give 5; a trailing partial record is not counted.
            return s.exists ? static_cast<long>(s.size / 80) : 0;
        }
        case RunOutput::Lines:
            return count_lines(path, [](std::string_view) { return true; });
        case RunOutput::Log:
            // Not problems: the note of each sheet read, the heads of a volume, blank lines.
            return count_lines(path, [](std::string_view l) {
                return !blank(l) && l.rfind("Transformando el fichero.. ", 0) != 0 &&
                       l.rfind("***** FICHERO ****** ", 0) != 0;
            });
        case RunOutput::ImportLog:
            // QUIRAN.ERR also copies the header and sheet records: the problems say "error".
            return count_lines(path, [](std::string_view l) {
                // A case-insensitive search for "error" anywhere in the line; lines shorter than
                // five characters never match.
                for (std::size_t i = 0; i + 5 <= l.size(); ++i)
                    if (std::tolower(static_cast<unsigned char>(l[i])) == 'e' &&
                        std::tolower(static_cast<unsigned char>(l[i + 1])) == 'r' &&
                        std::tolower(static_cast<unsigned char>(l[i + 2])) == 'r' &&
                        std::tolower(static_cast<unsigned char>(l[i + 3])) == 'o' &&
                        std::tolower(static_cast<unsigned char>(l[i + 4])) == 'r')
                        return true;
                return false;
            });
    }
    return 0;
}

// Groups digits in threes from the right with spaces: 1234567 gives "1 234 567", -1234 gives "-1
// 234".
std::string group_thousands(long n) {
    std::string digits = std::to_string(n < 0 ? -n : n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(' ');
        out.push_back(digits[i]);
    }
    return n < 0 ? "-" + out : out;
}

// Counts newlines and subtracts one for the job header: a header and three sheet lines, each
// ending in a newline, give 3; a missing file or one line gives 0.
int count_sheet_lines(const std::string& path) {
    File f = open_existing(path, "rb");
    if (!f) return 0;
    long lines = 0;
    char buf[65536];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f.get())) > 0)
        for (std::size_t i = 0; i < got; ++i) lines += buf[i] == '\n';
    return lines > 1 ? static_cast<int>(lines - 1) : 0;
}

// Accepts surrounding spaces, an optional sign and 1 to 9 digits, so strtol cannot overflow; empty
// or all-space text returns false and leaves value unchanged.
bool parse_whole_number(const std::string& text, long& value) {
    std::size_t a = text.find_first_not_of(' '), b = text.find_last_not_of(' ');
    if (a == std::string::npos) return false;
    std::string t = text.substr(a, b - a + 1);
    std::size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
    if (i == t.size() || t.size() - i > 9) return false;
    for (std::size_t k = i; k < t.size(); ++k)
        if (t[k] < '0' || t[k] > '9') return false;
    value = std::strtol(t.c_str(), nullptr, 10);
    return true;
}

// Taken before the run so run_summary can leave out files the run did not write.
OutputStamps stamp_outputs(const std::vector<RunOutput>& outputs) {
    OutputStamps st;
    for (const auto& o : outputs) st.files.emplace_back(o.name, look(resolve_existing(o.name)));
    return st;
}

// One line per output that exists and differs from its earlier stamp, e.g. "P: 1 234 registros" or
// "P.err: sin problemas"; an output without an earlier stamp counts as changed.
std::vector<std::string> run_summary(const std::vector<RunOutput>& outputs, const OutputStamps& before) {
    std::vector<std::string> lines;
    for (const RunOutput& o : outputs) {
        std::string path = resolve_existing(o.name);
        Seen now = look(path);
        if (!now.exists) continue;
        bool unchanged = false;
        for (const auto& [name, seen] : before.files)
            if (name == o.name) unchanged = same(seen, now);
        if (unchanged) continue;
        long n = count_output(path, o.kind);
        const char* what = o.kind == RunOutput::Records ? (n == 1 ? "registro" : "registros")
                           : o.kind == RunOutput::Lines ? (n == 1 ? "l\xC3\xADnea" : "l\xC3\xADneas")
                           : n == 0                     ? nullptr
                           : n == 1                     ? "l\xC3\xADnea con problemas"
                                                        : "l\xC3\xADneas con problemas";
        lines.push_back(what ? o.name + ": " + group_thousands(n) + " " + what : o.name + ": sin problemas");
    }
    return lines;
}

int command_line_main(int argc, char** argv, const CliProgram& program, CliIo io) {
    CliArgs args;
    // The call order below matters: options, handover to the dialog, directory, completion,
    // stamps, run, beep, summary.
    ignore_file_size_signal();
    if (int status = parse_arguments(argc, argv, program.spec, args); status >= 0) return status;
    // The dialog executable applies -C itself, as it reads the same arguments.
    if (args.gui && exec_dialog_executable(program.spec.program, argc, argv)) return kExitEarly;
    if (int status = enter_directory(program.spec, args); status >= 0) return status;
    if (program.complete)
        if (int status = program.complete(args); status >= 0) return status;
    // Reaching here with --gui means no dialog executable was found.
    if (args.gui) return no_gui(program.spec.program);
    // Defaults are filled before the front end's constructor reads io.
    if (!io.now_ms) io.now_ms = steady_ms;
    if (io.term.empty())
        if (const char* term = std::getenv("TERM")) io.term = term;
    // Kept because io is moved into the front end.
    std::FILE* err = io.err;
    CliFrontEnd fe(std::move(io));
    fe.assume_yes = program.assume_yes && *program.assume_yes;
    fe.quiet = args.quiet;
    // The sheet count only feeds the status line, so it is read only when that line will be drawn.
    if (program.sheets && fe.tty && !fe.quiet) fe.sheets = program.sheets();
    OutputStamps before;
    if (program.outputs && !args.quiet) before = stamp_outputs(program.outputs());
    // The cancel handler is installed just before the run; the hooks carry the front end and the
    // stop flag.
    Hooks hooks{&fe, install_cancel_handler()};
    RunEnd end = program.run(hooks);
    if (program.beep_after_run) beep(hooks);
    if (program.outputs && !args.quiet) {
        fe.clear_line();
        // Asked again: a further volume may have been written.
        for (const std::string& line : run_summary(program.outputs(), before))
            std::fprintf(err, "%s: %s\n", program.spec.program, line.c_str());
        std::fflush(err);
    }
    // Maps how the run ended to the process exit status.
    return exit_status(end);
}

const char* const kExportReadsHelp =
    "  HOJAS               cabecera del trabajo y una l\u00EDnea por hoja.\n"
    "  HOJA.bin            el fichero de elementos de cada hoja.\n"
    "  CATASTRO.TAB        la tabla de c\u00F3digos (sin ella, los c\u00F3digos por defecto).\n";

// Joins the program's own parts with the shared option text; the exit-status paragraphs for 0 and
// 1 change with whether problems_in and early_ends are given.
std::string help_text(const HelpText& h) {
    std::string t = std::string("Uso: ") + h.usage + "\n\n" + h.what +
                    "Lee y escribe en el directorio actual (despu\u00E9s de -C); una ejecuci\u00F3n es lo\n"
                    "mismo que pulsar OK en el di\u00E1logo \"" + h.caption + "\".\n\nArgumentos:\n" + h.arguments +
                    "\nOpciones:\n" + h.options +
                    "  -C DIR              entra en DIR antes de nada (como make -C).\n"
                    "                      Por defecto: el directorio actual.\n"
                    "  -q, --quiet         no muestra la l\u00EDnea de estado, el progreso ni el pitido\n"
                    "                      en un terminal, ni el resumen del final.\n"
                    "                      Por defecto: se muestran (estado y progreso s\u00F3lo si la\n"
                    "                      salida de errores es un terminal).\n"
                    "  --gui               abre el di\u00E1logo \"" + h.caption + "\"\n"
                    "                      en lugar de ejecutar, con los campos tomados de\n"
                    "                      los dem\u00E1s argumentos.\n"
                    "  --help              muestra esta ayuda y termina.\n"
                    "  --version           muestra la versi\u00F3n y termina.\n"
                    "\nFicheros le\u00EDdos:\n" + h.reads + "\n" + h.writes + "\nEstado de salida:\n";
    if (h.problems_in)
        t += std::string("  0  el proceso lleg\u00F3 a su fin; los problemas de los datos est\u00E1n en\n     ") +
             h.problems_in + ".\n";
    else
        t += "  0  el proceso lleg\u00F3 a su fin.\n";
    if (h.early_ends)
        t += std::string("  1  el proceso termin\u00F3 antes de tiempo: un fichero que no se puede abrir,\n     ") +
             h.early_ends + "o Ctrl-C.\n";
    else
        t += "  1  el proceso termin\u00F3 antes de tiempo: un fichero que no se puede abrir.\n";
    t += std::string(
         "  2  error de uso (opci\u00F3n desconocida, valor no v\u00E1lido, demasiados argumentos).\n\n"
         "Al final, salvo con -q, un resumen en la salida de errores: ") + h.summary + "\n\nEjemplo:\n  " +
         h.example + "\n";
    return t;
}

// The lambdas keep a reference to sheet_list, so that string must outlive the returned program;
// complete sets it from the one allowed positional argument or "TREN", and run and sheets read it
// when called, after complete.
CliProgram sheet_list_command_line(const char* program, const char* caption, const char* what,
                                   const char* output_help, SheetListRun run, std::string& sheet_list,
                                   const char* output) {
    const std::string usage = std::string(program) + " [-C DIR] [-q] [--gui] [HOJAS]";
    const std::string log = std::string(output) + ".err";
    const std::string writes = std::string("Ficheros escritos (de nuevo en cada ejecuci\u00F3n):\n") + output_help +
                               format("  %-19s el registro de errores, en la p\u00E1gina de c\u00F3digos 850.\n", log.c_str());
    const std::string summary = "registros\nescritos y l\u00EDneas con problemas de " + log + ".";
    const std::string example = std::string(program) + " -C /datos/villanueva TREN";
    CliProgram p;
    p.spec = {program, usage, 1, {},
              help_text({usage.c_str(), what, caption,
                         "  HOJAS               la lista de hojas (fichero DbVexo). Por defecto: TREN.\n", "",
                         kExportReadsHelp, writes.c_str(), log.c_str(), "un nombre de hoja sin origen, ",
                         summary.c_str(), example.c_str()})};
    p.complete = [&sheet_list](const CliArgs& args) {
        sheet_list = args.positional.empty() ? "TREN" : args.positional[0];
        return -1;
    };
    // run is captured by value, so the returned program does not depend on the argument.
    p.run = [run, &sheet_list](Hooks& hooks) { return run(hooks, sheet_list); };
    p.outputs = [output] {
        return std::vector<RunOutput>{{output, RunOutput::Records}, {std::string(output) + ".err", RunOutput::Log}};
    };
    p.sheets = [&sheet_list] { return count_sheet_lines(sheet_list); };
    return p;
}

}  // namespace cad
