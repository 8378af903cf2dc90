// cli.h - the command-line front end, the shared option parsing of the programs
// and the one start that every graphical program's main() calls.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kernel/export_run.h"
#include "kernel/frontend.h"

namespace cad {

/// True when the stream is a terminal.
bool stream_is_terminal(std::FILE* f);

/// What a command-line front end talks to: the streams and the terminal test.
struct CliIo {
    CliIo() = default;
    CliIo(std::FILE* in_, std::FILE* out_, std::FILE* err_,
          std::function<bool(std::FILE*)> is_terminal_ = stream_is_terminal)
        : in(in_), out(out_), err(err_), is_terminal(std::move(is_terminal_)) {}

    std::FILE* in = stdin;    ///< the answer source: one typed line per question
    std::FILE* out = stdout;  ///< the import's listing and information boxes
    std::FILE* err = stderr;  ///< messages, status line, progress and beep
    /// Asked of `err` (status, progress and beep show on a terminal only)
    /// and of `in` (a question is asked on a terminal only).
    std::function<bool(std::FILE*)> is_terminal = stream_is_terminal;
    /// A clock in milliseconds that limits the redraws of the progress line
    /// to ten a second; none: every change is drawn.
    std::function<std::int64_t()> now_ms = nullptr;
    /// The terminal's kind (TERM); "dumb" gives plain lines, no redraw in place.
    std::string term;
};

/// A monotonic clock in milliseconds.
std::int64_t steady_ms();

/// Serves the hooks on a terminal: messages on the error stream, the status
/// line and progress only when it is a terminal, the import's listing and
/// information boxes on the output stream.
struct CliFrontEnd : FrontEnd {
    CliIo io;
    bool tty = false;         ///< the error stream is a terminal
    bool ask = false;         ///< questions are asked (the input is a terminal)
    bool assume_yes = false;  ///< --yes: every question is answered yes, unasked
    bool quiet = false;       ///< -q: no status line, progress or beep
    bool dumb = false;        ///< the terminal cannot redraw a line: plain lines
    std::string status;
    int percent = 0;
    bool line_shown = false;
    int sheets = 0;                 ///< sheets of the job, when the program knows them
    int sheet = 0;                  ///< the sheet being read: one status per sheet
    std::int64_t last_draw = -1;    ///< clock of the last redraw
    std::string drawn;              ///< the line last drawn

    explicit CliFrontEnd(CliIo io = {});
    void show_status(std::string_view text) override;
    void show_progress(int percent) override;
    void message_box(std::string_view text, CodePage cp, std::string_view caption) override;
    void info_box(std::string_view text, CodePage cp, std::string_view caption) override;
    bool question_box(std::string_view text, CodePage cp, std::string_view caption) override;
    void beep() override;
    void info_line(std::string_view text, CodePage cp) override;
    void explain(std::string_view text, CodePage cp) override;

    /// Draws the status line; a change of the percentage alone is drawn at
    /// most ten times a second.
    void redraw(bool text_changed = true);
    void clear_line();
    /// The line shown: status, "hoja n de N" and the percentage of the job.
    std::string progress_text() const;
};

/// The stop flag of the process's run: Ctrl-C clears it, a second Ctrl-C
/// ends the process.
volatile std::sig_atomic_t* install_cancel_handler();

enum ExitStatus { kExitCompleted = 0, kExitEarly = 1, kExitUsage = 2 };
inline int exit_status(RunEnd end) { return end == RunEnd::Completed ? kExitCompleted : kExitEarly; }

/// A file a run may write, for the summary at its end.
struct RunOutput {
    enum Kind {
        Records,  ///< exchange file: 80-character records
        Lines,    ///< a text file of lines (the attributes file as tramos writes it)
        Log,      ///< an export's error log: lines that are not sheet notes
        ImportLog ///< QUIRAN.ERR: lines that tell an error
    };
    std::string name;
    Kind kind;
};

/// How the files a run may write looked before it: one stamp per name
/// (device, inode, modification time, size; none when missing).
struct OutputStamps {
    struct Stamp {
        bool exists = false;
        unsigned long long dev = 0, ino = 0;
        long long mtime_sec = 0, mtime_nsec = 0, size = 0;
    };
    std::vector<std::pair<std::string, Stamp>> files;
};
OutputStamps stamp_outputs(const std::vector<RunOutput>& outputs);

/// The summary of a run, one line per file it created or replaced (stamp
/// other than before): "P: 76 registros", "P.err: 3 líneas con problemas",
/// "P.err: sin problemas". UTF-8.
std::vector<std::string> run_summary(const std::vector<RunOutput>& outputs, const OutputStamps& before);

/// What one file holds for the summary: records, lines, or problem lines.
long count_output(const std::string& path, RunOutput::Kind kind);
/// A count with a blank between thousands, as in "240 181".
std::string group_thousands(long n);

/// One option of a program: "--name VALUE", "--name=VALUE" or a flag.
struct CliOption {
    const char* name;
    bool takes_value;
    std::string* value = nullptr;
    bool* flag = nullptr;
    bool* seen = nullptr;
};

struct CliSpec {
    const char* program;
    std::string usage;  ///< the lines after "usage: "
    std::size_t max_positional;
    std::vector<CliOption> options;
    std::string help = {};  ///< the full help of --help (UTF-8); empty: the usage line
};

/// What differs between the programs' --help texts (UTF-8, lines of at most
/// 80 columns, each list of lines ending in "\n"); help_text() adds what
/// they share: the common options, the exit statuses, the headings.
struct HelpText {
    const char* usage;        ///< after "Uso: "
    const char* what;         ///< what the program does, a paragraph
    const char* caption;      ///< the dialog's caption
    const char* arguments;    ///< the positional arguments with their defaults
    const char* options;      ///< the program's own options ("" for none)
    const char* reads;        ///< the files read
    const char* writes;       ///< the files written
    const char* problems_in;  ///< where the data problems are; null: the run logs none
    const char* early_ends;   ///< what else ends a run early, e.g. "un nombre de hoja sin origen, ";
                              ///< null: only a file, and the run cannot be cancelled
    const char* summary;      ///< what the summary at the end tells
    const char* example;      ///< one command line
};
std::string help_text(const HelpText& h);
/// help_text() with the files read given apart (put together at run time).
inline std::string help_with_reads(HelpText h, const std::string& reads) {
    h.reads = reads.c_str();
    return help_text(h);
}

/// The files every export reads, for its help.
extern const char* const kExportReadsHelp;

struct CliArgs {
    std::vector<std::string> positional;
    bool gui = false;
    bool quiet = false;             ///< -q, --quiet
    bool change_directory = false;  ///< -C was given
    std::string directory;          ///< the folder of -C
};

/// Parses the command line without applying -C. Returns -1 to go on, or the
/// exit status (after --help, --version or a usage error).
int parse_arguments(int argc, char** argv, const CliSpec& spec, CliArgs& args);

/// Applies -C. Returns -1 to go on, or the usage status after its message.
int enter_directory(const CliSpec& spec, const CliArgs& args);

/// Parses the command line and applies -C. Returns -1 to go on, or the exit
/// status (after --help, --version or a usage error).
int parse_command_line(int argc, char** argv, const CliSpec& spec, CliArgs& args);

/// Prints a usage error of the program; returns the usage status.
int usage_error(const CliSpec& spec, const std::string& what);

/// Message for --gui in a build without the dialogs; returns the usage status.
int no_gui(const char* program);

/// A graphical program's command line: its options and the run they start.
/// The program's main() and the dialog executable read it alike.
struct CliProgram {
    CliSpec spec;
    /// Called once -C is applied: completes the run's options from the
    /// arguments (defaults of the current directory, checks of values).
    /// Returns -1 to go on, or the exit status after a usage message.
    std::function<int(const CliArgs&)> complete;
    /// The run with the options read.
    std::function<RunEnd(Hooks&)> run;
    /// False: the run sounds its own end-of-run beep.
    bool beep_after_run = true;
    /// Set by --yes: every question is answered yes without asking.
    const bool* assume_yes = nullptr;
    /// The files a run may write, for the summary at its end (read before
    /// and after the run: those created or replaced are reported).
    std::function<std::vector<RunOutput>()> outputs;
    /// The number of sheets of the job (for "hoja n de N"); none or 0: unknown.
    std::function<int()> sheets;
};

/// The number of sheet lines of a sheet list (the lines after the header
/// that end with a line end); 0 when it cannot be read.
int count_sheet_lines(const std::string& path);

/// A value of an option that must be a whole number: true when `text` is
/// one (blanks around it allowed), with its value in `value`.
bool parse_whole_number(const std::string& text, long& value);

/// Reads a program's command line: options, -C, then complete(). Returns -1
/// to go on, or the exit status; `args` tells whether --gui was given.
int read_command_line(int argc, char** argv, const CliProgram& program, CliArgs& args);

/// The name of the executable that holds the dialogs.
inline constexpr const char* kDialogExecutable = "cadastro-dialogo";
/// Its folder in an installed tree, relative to the programs' folder
/// ("../libexec/cadastro" with the usual install folders).
extern const char* const kInstalledDialogDir;

/// The dialog executable for a program at `exe_path`: beside it, else in
/// the libexec folder of an installed tree; empty when there is none.
std::string find_dialog_executable(const std::string& exe_path);

/// Everything a graphical program does after its options are declared.
/// With --gui: "cadastro-dialogo PROGRAM ARGS…" replaces the process (the
/// dialog executable reads the same arguments); without the dialog
/// executable, the no-dialogs message. Otherwise one run on the command-line
/// front end, the beep, and the exit status.
int command_line_main(int argc, char** argv, const CliProgram& program, CliIo io = {});

/// The export runs that take only a sheet list (TREN when none is given).
using SheetListRun = RunEnd (*)(Hooks& hooks, std::string_view sheet_list);
/// The command line of such a program: "[-C DIR] [--gui] [SHEETLIST]".
/// `output` is the exchange file it writes ("P"), its log "P.err"; `what`
/// and `output_help` (the output's line of the help) complete its help.
CliProgram sheet_list_command_line(const char* program, const char* caption, const char* what,
                                   const char* output_help, SheetListRun run, std::string& sheet_list,
                                   const char* output);

}  // namespace cad
