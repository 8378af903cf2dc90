// cli.h - the command-line front end, the shared option parsing of the programs
// and the one start that every graphical program's main() calls.
#pragma once

#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "kernel/export_run.h"
#include "kernel/frontend.h"

namespace cad {

/// True when the stream is a terminal.
bool stream_is_terminal(std::FILE* f);

/// What a command-line front end talks to: the streams and the terminal test.
struct CliIo {
    std::FILE* in = stdin;    ///< the answer source: one typed line per question
    std::FILE* out = stdout;  ///< the import's listing and information boxes
    std::FILE* err = stderr;  ///< messages, status line, progress and beep
    /// Asked of `err` (status, progress and beep show on a terminal only)
    /// and of `in` (a question is asked on a terminal only).
    std::function<bool(std::FILE*)> is_terminal = stream_is_terminal;
};

/// Serves the hooks on a terminal: messages on the error stream, the status
/// line and progress only when it is a terminal, the import's listing and
/// information boxes on the output stream.
struct CliFrontEnd : FrontEnd {
    CliIo io;
    bool tty = false;         ///< the error stream is a terminal
    bool ask = false;         ///< questions are asked (the input is a terminal)
    bool assume_yes = false;  ///< the answer when no question can be asked
    std::string status;
    int percent = 0;
    bool line_shown = false;

    explicit CliFrontEnd(CliIo io = {});
    void show_status(std::string_view text) override;
    void show_progress(int percent) override;
    void message_box(std::string_view text, CodePage cp, std::string_view caption) override;
    void info_box(std::string_view text, CodePage cp, std::string_view caption) override;
    bool question_box(std::string_view text, CodePage cp, std::string_view caption) override;
    void beep() override;
    void info_line(std::string_view text, CodePage cp) override;

    void redraw();
    void clear_line();
};

/// The stop flag of the process's run: Ctrl-C clears it, a second Ctrl-C
/// ends the process.
volatile std::sig_atomic_t* install_cancel_handler();

enum ExitStatus { kExitCompleted = 0, kExitEarly = 1, kExitUsage = 2 };
inline int exit_status(RunEnd end) { return end == RunEnd::Completed ? kExitCompleted : kExitEarly; }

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
    const char* usage;  ///< the lines after "usage: "
    std::size_t max_positional;
    std::vector<CliOption> options;
};

struct CliArgs {
    std::vector<std::string> positional;
    bool gui = false;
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
    /// Set by --yes: the answer to a question that cannot be asked.
    const bool* assume_yes = nullptr;
};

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
CliProgram sheet_list_command_line(const char* program, const char* usage, SheetListRun run,
                                   std::string& sheet_list);

}  // namespace cad
