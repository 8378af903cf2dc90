// Tests of the command-line parsing, Ctrl-C as Cancel, the command-line
// front end and the one start of the graphical programs.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>

#include "kernel/cli.h"
#include "testsupport/fixtures.h"

using namespace cad;
using namespace cad::test;

namespace {
// The spec allows at most two positional words, a valued option and a plain flag; the caller's
// size and flag receive what the options set.
int parse(std::vector<std::string> words, CliArgs& args, std::string& size, bool& flag) {
    CliSpec spec{"prog", "prog [-C DIR] [A [B]] [--size TEXT] [--flag]", 2,
                 {{"size", true, &size}, {"flag", false, nullptr, &flag}}};
    // argv[0] is the program name, as parse_command_line expects; argv points into the copied
    // words, which outlive the call.
    words.insert(words.begin(), "prog");
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    return parse_command_line(static_cast<int>(argv.size()), argv.data(), spec, args);
}
}  // namespace

TEST(CommandLine, OptionsPositionalsAndErrors) {
    CliArgs a;
    std::string size = "500";
    bool flag = false;
    // -1 means parsing succeeded and the run goes on; "--" ends the options, so "-raro" is taken
    // as a positional word.
    EXPECT_EQ(parse({"LISTA", "--size=20", "--flag", "--", "-raro"}, a, size, flag), -1);
    EXPECT_EQ(a.positional, (std::vector<std::string>{"LISTA", "-raro"}));
    EXPECT_EQ(size, "20");
    EXPECT_TRUE(flag);

    CliArgs b;
    // The empty word after --size is taken as its value, not as a missing one.
    EXPECT_EQ(parse({"--size", ""}, b, size, flag), -1);
    EXPECT_EQ(size, "");  // an empty value is a value
    CliArgs c;
    // A valued option at the end of the words, with nothing left for its value, is a usage error.
    EXPECT_EQ(parse({"--size"}, c, size, flag), kExitUsage);
    CliArgs d;
    // Giving a value to an option that takes none is a usage error.
    EXPECT_EQ(parse({"--flag=1"}, d, size, flag), kExitUsage);
    CliArgs e;
    // A third positional word is one more than the spec allows.
    EXPECT_EQ(parse({"a", "b", "c"}, e, size, flag), kExitUsage);
    CliArgs f;
    // A -C directory that cannot be entered is a usage error.
    EXPECT_EQ(parse({"-C", "/nonexistent/dir"}, f, size, flag), kExitUsage);
    CliArgs g;
    // --gui is recognised even though the spec does not list it.
    EXPECT_EQ(parse({"--gui", "X"}, g, size, flag), -1);
    EXPECT_TRUE(g.gui);
}

TEST(CommandLine, DashCChangesDirectoryFirst) {
    TempDir d;
    // The working directory is held here for the test's scope, since -C changes it for the whole
    // process.
    ChangeDir keep(".");
    CliArgs a;
    std::string size;
    bool flag = false;
    EXPECT_EQ(parse({"-C", d.path, "TREN"}, a, size, flag), -1);
    char buf[4096];
    ASSERT_NE(::getcwd(buf, sizeof buf), nullptr);
    // getcwd must give exactly d.path, so the temporary directory's path must already be in the
    // form the system reports.
    EXPECT_EQ(std::string(buf), d.path);
}

TEST(CommandLine, FirstInterruptClearsTheStopFlag) {
    // The previous SIGINT disposition is saved and restored at the end so the handler installed
    // here does not stay in place for later tests.
    struct sigaction old {};
    ::sigaction(SIGINT, nullptr, &old);
    volatile std::sig_atomic_t* stop = install_cancel_handler();
    // The stop flag starts at 1 and the first Ctrl-C sets it to 0.
    EXPECT_EQ(*stop, 1);
    std::raise(SIGINT);
    EXPECT_EQ(*stop, 0);  // the run sees Cancel at its next element head
    ::sigaction(SIGINT, &old, nullptr);
}

namespace {

// The streams of a front end under test: the input holds the typed answers;
// what was written to the output and error streams is read back.
struct Streams {
    // The three temporary streams are closed in the destructor, so a Streams must outlive any
    // front end built on it.
    std::FILE* in = std::tmpfile();
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    explicit Streams(std::string_view typed = {}) {
        if (!typed.empty()) std::fwrite(typed.data(), 1, typed.size(), in);
        // The typed answers are rewound so the front end reads them from the start.
        std::rewind(in);
    }
    ~Streams() {
        for (std::FILE* f : {in, out, err}) std::fclose(f);
    }
    CliIo io(bool err_terminal, bool in_terminal) const {
        // The lambda stands in for the terminal test: only err and in can be reported as
        // terminals, and out never is.
        return {in, out, err, [=, this](std::FILE* f) { return f == err ? err_terminal : f == in && in_terminal; }};
    }
    static std::string written(std::FILE* f) {
        std::fflush(f);
        // Nothing but writes touch these streams, so the position after a flush equals the number
        // of bytes written.
        std::string bytes(static_cast<std::size_t>(std::ftell(f)), '\0');
        std::rewind(f);
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        return bytes;
    }
};

// The import's overwrite question, "ó" in code page 850.
constexpr std::string_view kQuestion = "El PLANO 123.P ya existe se SOBRESCRIBE\nCONTINUAR ?\n";
// The prompt is the question without its final line end, followed by " [s/n] ", and it is written
// to the error stream.
const std::string kPrompt = "El PLANO 123.P ya existe se SOBRESCRIBE\nCONTINUAR ? [s/n] ";

}  // namespace

TEST(CommandLineFrontEnd, QuestionOnATerminalAndWithYes) {
    struct Case {
        const char* name;
        bool err_terminal, in_terminal, yes;
        std::string typed;
        bool answer;
        std::string err;
    } cases[] = {
        {"no terminal: no, nothing asked or read", false, false, false, "s\n", false, ""},
        {"no terminal, --yes: yes, nothing asked", false, false, true, "n\n", true, ""},
        {"only the error stream a terminal: not asked", true, false, false, "s\n", false, ""},
        {"s", true, true, false, "s\n", true, kPrompt},
        {"S", true, true, false, "S\n", true, kPrompt},
        {"y", true, true, false, "y\n", true, kPrompt},
        {"Y", true, true, false, "Y\n", true, kPrompt},
        {"the first letter counts", true, true, false, "si\n", true, kPrompt},
        {"a last line without its line end", true, true, false, "s", true, kPrompt},
        {"n", true, true, false, "n\n", false, kPrompt},
        {"an empty line", true, true, false, "\nS\n", false, kPrompt},
        {"another letter", true, true, false, "x\n", false, kPrompt},
        {"end of input", true, true, false, "", false, kPrompt},
        {"input a terminal, error stream redirected: asked", false, true, false, "s\n", true, kPrompt},
        {"on a terminal --yes still asks", true, true, true, "n\n", false, kPrompt},
    };
    // Only the input stream being a terminal makes the question be asked; when it is not asked,
    // the answer is --yes, and no input is read.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Streams s(c.typed);
        CliFrontEnd fe(s.io(c.err_terminal, c.in_terminal));
        fe.assume_yes = c.yes;
        Hooks hooks{&fe};
        // An empty first line answers no without reading the next line; otherwise only the first
        // letter counts, and s, S, y and Y mean yes.
        EXPECT_EQ(question_box(hooks, kQuestion, CodePage::Cp850), c.answer);
        EXPECT_EQ(Streams::written(s.err), c.err);
        // The question never writes to the output stream.
        EXPECT_EQ(Streams::written(s.out), "");
    }
}

TEST(CommandLineFrontEnd, StatusProgressMessagesAndBeep) {
    struct Case {
        const char* name;
        bool terminal;
        std::string err, out;
    } cases[] = {
        {"redirected: the messages only", false, "No se puede abrir el archivo  TREN\nFalta memoria\n",
         "Fin del proceso\nR\xC3\xBAstica\n"},
        {"terminal: one line redrawn in place, cleared for a message and the beep", true,
         "\rLeyendo    0%\x1b[K\rLeyendo    0%\x1b[K\rLeyendo    7%\x1b[K"
         "\r\x1b[KNo se puede abrir el archivo  TREN\n\rLeyendo    7%\x1b[K"
         "\rLeyendo    7%\x1b[K"
         "\r\x1b[KFalta memoria\n\rLeyendo    7%\x1b[K"
         "\r\x1b[K\a",
         "Fin del proceso\nR\xC3\xBAstica\n"},
    };
    // On a terminal the status line is rewritten in place with a carriage return and an
    // erase-to-line-end sequence; a message or beep first clears the line, and a message then
    // redraws the status after itself.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Streams s;
        CliFrontEnd fe(s.io(c.terminal, false));
        Hooks hooks{&fe};
        status_line(hooks, "Leyendo");
        progress_start(hooks, 100);
        progress_update(hooks, 7);
        progress_update(hooks, 7);  // the same percentage is not shown again
        // Messages go to the error stream; one given without a line end gets one.
        message_box(hooks, "No se puede abrir el archivo  TREN\n");
        status_line(hooks, "Leyendo");
        message_box(hooks, "Falta memoria");  // given its line end
        info_box(hooks, "Fin del proceso\n", CodePage::Cp850);
        // Info output goes to the output stream, re-encoded from code page 850 into the bytes the
        // expectation holds.
        info_line(hooks, "R\xA3stica", CodePage::Cp850);
        // When the error stream is redirected the beep writes nothing.
        beep(hooks);
        EXPECT_EQ(Streams::written(s.err), c.err);
        EXPECT_EQ(Streams::written(s.out), c.out);
    }
}

namespace {

// A program whose run asks the overwrite question and ends early on "no".
int run_asking(std::vector<std::string> words, const Streams& s, bool terminal) {
    bool yes = false;
    CliProgram p;
    // The --yes flag fills yes, and assume_yes points at it so the front end sees the parsed
    // value.
    p.spec = {"prog", "prog [--yes]", 0, {{"yes", false, nullptr, &yes}}};
    // The run ends early unless the question is answered yes.
    p.run = [](Hooks& hooks) {
        return question_box(hooks, kQuestion, CodePage::Cp850) ? RunEnd::Completed : RunEnd::EndedEarly;
    };
    p.assume_yes = &yes;
    words.insert(words.begin(), "prog");
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    struct sigaction old {};
    ::sigaction(SIGINT, nullptr, &old);
    // The SIGINT disposition is restored around the call so any handler it installs does not
    // outlive it.
    int status = command_line_main(static_cast<int>(argv.size()), argv.data(), p, s.io(terminal, terminal));
    ::sigaction(SIGINT, &old, nullptr);
    return status;
}

}  // namespace

TEST(CommandLineMain, RunsOnceAndGivesItsExitStatus) {
    struct Case {
        const char* name;
        std::vector<std::string> words;
        bool terminal;
        std::string typed;
        int status;
        std::string err;
    } cases[] = {
        {"no terminal: the answer is no, the run ends early", {}, false, "s\n", kExitEarly, ""},
        {"no terminal, --yes", {"--yes"}, false, "", kExitCompleted, ""},
        {"terminal, answered yes, then the beep", {}, true, "s\n", kExitCompleted, kPrompt + "\a"},
        {"terminal, answered no", {}, true, "n\n", kExitEarly, kPrompt + "\a"},
    };
    // Every run on a terminal ends with a beep after the prompt; the exit status reflects how the
    // run ended.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Streams s(c.typed);
        EXPECT_EQ(run_asking(c.words, s, c.terminal), c.status);
        EXPECT_EQ(Streams::written(s.err), c.err);
    }
}

TEST(CommandLineMain, FindsTheDialogExecutableBesideOrInstalled) {
    enum Kind { None, Executable, NotExecutable, Folder };
    struct Case {
        const char* name;
        Kind beside, installed;
        const char* found;  ///< "beside", "installed" or none
    } cases[] = {
        {"beside the program", Executable, None, "beside"},
        {"installed", None, Executable, "installed"},
        {"beside first", Executable, Executable, "beside"},
        {"not executable", NotExecutable, NotExecutable, ""},
        {"a folder of that name", Folder, Folder, ""},
        {"a folder beside, the installed one", Folder, Executable, "installed"},
        {"none", None, None, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        // The program sits at bin/puntos; one candidate lies beside it, the other in the installed
        // subdirectory under bin.
        const std::string beside = d.file("bin/cadastro-dialogo");
        const std::string installed = d.file("bin/") + kInstalledDialogDir + "/cadastro-dialogo";
        for (auto [path, kind] : {std::pair{beside, c.beside}, std::pair{installed, c.installed}}) {
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            if (kind == Folder) std::filesystem::create_directory(path);
            // Folder and None cases skip writing a file; only a real file gets its permission
            // bits.
            if (kind != Executable && kind != NotExecutable) continue;
            write_file(path, "#!/bin/sh\n");
            std::filesystem::permissions(path, std::filesystem::perms(kind == Executable ? 0755 : 0644));
        }
        // An empty expected path means no usable executable was found: beside wins when both
        // qualify, and a folder or a non-executable file never qualifies.
        std::string want = c.found == std::string("beside") ? beside : c.found == std::string("installed") ? installed : "";
        EXPECT_EQ(find_dialog_executable(d.file("bin/puntos")), want);
    }
    // A bare program name, with no directory part, finds nothing.
    EXPECT_EQ(find_dialog_executable("puntos"), "");
}
