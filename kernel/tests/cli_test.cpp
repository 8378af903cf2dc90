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
int parse(std::vector<std::string> words, CliArgs& args, std::string& size, bool& flag) {
    CliSpec spec{"prog", "prog [-C DIR] [A [B]] [--size TEXT] [--flag]", 2,
                 {{"size", true, &size}, {"flag", false, nullptr, &flag}}};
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
    EXPECT_EQ(parse({"LISTA", "--size=20", "--flag", "--", "-raro"}, a, size, flag), -1);
    EXPECT_EQ(a.positional, (std::vector<std::string>{"LISTA", "-raro"}));
    EXPECT_EQ(size, "20");
    EXPECT_TRUE(flag);

    CliArgs b;
    EXPECT_EQ(parse({"--size", ""}, b, size, flag), -1);
    EXPECT_EQ(size, "");  // an empty value is a value
    CliArgs c;
    EXPECT_EQ(parse({"--size"}, c, size, flag), kExitUsage);
    CliArgs d;
    EXPECT_EQ(parse({"--flag=1"}, d, size, flag), kExitUsage);
    CliArgs e;
    EXPECT_EQ(parse({"a", "b", "c"}, e, size, flag), kExitUsage);
    CliArgs f;
    EXPECT_EQ(parse({"-C", "/nonexistent/dir"}, f, size, flag), kExitUsage);
    CliArgs g;
    EXPECT_EQ(parse({"--gui", "X"}, g, size, flag), -1);
    EXPECT_TRUE(g.gui);
}

TEST(CommandLine, DashCChangesDirectoryFirst) {
    TempDir d;
    ChangeDir keep(".");
    CliArgs a;
    std::string size;
    bool flag = false;
    EXPECT_EQ(parse({"-C", d.path, "TREN"}, a, size, flag), -1);
    char buf[4096];
    ASSERT_NE(::getcwd(buf, sizeof buf), nullptr);
    EXPECT_EQ(std::string(buf), d.path);
}

TEST(CommandLine, FirstInterruptClearsTheStopFlag) {
    struct sigaction old {};
    ::sigaction(SIGINT, nullptr, &old);
    volatile std::sig_atomic_t* stop = install_cancel_handler();
    EXPECT_EQ(*stop, 1);
    std::raise(SIGINT);
    EXPECT_EQ(*stop, 0);  // the run sees Cancel at its next element head
    ::sigaction(SIGINT, &old, nullptr);
}

namespace {

// The streams of a front end under test: the input holds the typed answers;
// what was written to the output and error streams is read back.
struct Streams {
    std::FILE* in = std::tmpfile();
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    explicit Streams(std::string_view typed = {}) {
        if (!typed.empty()) std::fwrite(typed.data(), 1, typed.size(), in);
        std::rewind(in);
    }
    ~Streams() {
        for (std::FILE* f : {in, out, err}) std::fclose(f);
    }
    CliIo io(bool err_terminal, bool in_terminal) const {
        return {in, out, err, [=, this](std::FILE* f) { return f == err ? err_terminal : f == in && in_terminal; }};
    }
    static std::string written(std::FILE* f) {
        std::fflush(f);
        std::string bytes(static_cast<std::size_t>(std::ftell(f)), '\0');
        std::rewind(f);
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        return bytes;
    }
};

// The import's overwrite question, "ó" in code page 850.
constexpr std::string_view kQuestion = "El PLANO 123.P ya existe se SOBRESCRIBE\nCONTINUAR ?\n";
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
        {"on a terminal --yes answers yes, unasked", true, true, true, "n\n", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Streams s(c.typed);
        CliFrontEnd fe(s.io(c.err_terminal, c.in_terminal));
        fe.assume_yes = c.yes;
        Hooks hooks{&fe};
        EXPECT_EQ(question_box(hooks, kQuestion, CodePage::Cp850), c.answer);
        EXPECT_EQ(Streams::written(s.err), c.err);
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Streams s;
        CliFrontEnd fe(s.io(c.terminal, false));
        Hooks hooks{&fe};
        status_line(hooks, "Leyendo");
        progress_start(hooks, 100);
        progress_update(hooks, 7);
        progress_update(hooks, 7);  // the same percentage is not shown again
        message_box(hooks, "No se puede abrir el archivo  TREN\n");
        status_line(hooks, "Leyendo");
        message_box(hooks, "Falta memoria");  // given its line end
        info_box(hooks, "Fin del proceso\n", CodePage::Cp850);
        info_line(hooks, "R\xA3stica", CodePage::Cp850);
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
    p.spec = {"prog", "prog [--yes]", 0, {{"yes", false, nullptr, &yes}}};
    p.run = [](Hooks& hooks) {
        return question_box(hooks, kQuestion, CodePage::Cp850) ? RunEnd::Completed : RunEnd::EndedEarly;
    };
    p.assume_yes = &yes;
    words.insert(words.begin(), "prog");
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    struct sigaction old {};
    ::sigaction(SIGINT, nullptr, &old);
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
        const std::string beside = d.file("bin/cadastro-dialogo");
        const std::string installed = d.file("bin/") + kInstalledDialogDir + "/cadastro-dialogo";
        for (auto [path, kind] : {std::pair{beside, c.beside}, std::pair{installed, c.installed}}) {
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            if (kind == Folder) std::filesystem::create_directory(path);
            if (kind != Executable && kind != NotExecutable) continue;
            write_file(path, "#!/bin/sh\n");
            std::filesystem::permissions(path, std::filesystem::perms(kind == Executable ? 0755 : 0644));
        }
        std::string want = c.found == std::string("beside") ? beside : c.found == std::string("installed") ? installed : "";
        EXPECT_EQ(find_dialog_executable(d.file("bin/puntos")), want);
    }
    EXPECT_EQ(find_dialog_executable("puntos"), "");
}


namespace {

// A clock the test moves by hand.
struct Clock {
    std::int64_t ms = 0;
    std::function<std::int64_t()> fn() {
        return [this] { return ms; };
    }
};

}  // namespace

// The status line on a terminal: "hoja n de N" and the job's percentage,
// a percentage alone redrawn at most ten times a second, listed lines never on
// the status line, plain lines on a dumb terminal, nothing with -q.
TEST(CommandLineFrontEnd, ProgressOfTheJob) {
    struct Case {
        const char* name;
        std::string term;
        bool quiet;
        std::string err, out;
    } cases[] = {
        {"redrawn in place, at most ten times a second", "xterm", false,
         // sheet 1 of 4 at 0%; 50% of it 40 ms later is not drawn; 60% at
         // 150 ms is; the listing clears the line; sheet 2 is drawn at once;
         // the end of the run clears the line before the beep.
         "\rLeyendo el fichero  A.bin  hoja 1 de 4    0%\x1b[K"
         "\rLeyendo el fichero  A.bin  hoja 1 de 4   15%\x1b[K"
         "\r\x1b[K"
         "\rLeyendo el fichero  B.bin  hoja 2 de 4   25%\x1b[K"
         "\rLeyendo el fichero  B.bin  hoja 2 de 4   50%\x1b[K"
         "\r\x1b[K\a",
         "PLANO=A\n"},
        {"dumb terminal: one plain line per sheet", "dumb", false,
         "Leyendo el fichero  A.bin  hoja 1 de 4    0%\n"
         "Leyendo el fichero  B.bin  hoja 2 de 4   25%\n"
         "\a",
         "PLANO=A\n"},
        {"-q: nothing but the listing", "xterm", true, "", "PLANO=A\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Streams s;
        Clock clock;
        CliIo io = s.io(true, false);
        io.now_ms = clock.fn();
        io.term = c.term;
        CliFrontEnd fe(std::move(io));
        fe.quiet = c.quiet;
        fe.sheets = 4;
        Hooks hooks{&fe};
        status_line(hooks, "Leyendo el fichero  A.bin");
        progress_start(hooks, 100);
        clock.ms = 40;
        progress_update(hooks, 50);
        clock.ms = 150;
        progress_update(hooks, 60);
        info_line(hooks, "PLANO=A", CodePage::Cp850);
        clock.ms = 160;
        progress_reset(hooks);
        status_line(hooks, "Leyendo el fichero  B.bin");
        progress_start(hooks, 100);
        clock.ms = 300;
        progress_update(hooks, 100);
        progress_reset(hooks);  // the end of the last sheet, then of the run
        status_line(hooks, "");
        beep(hooks);
        EXPECT_EQ(Streams::written(s.err), c.err);
        EXPECT_EQ(Streams::written(s.out), c.out);
    }
}

// Paths and arguments typed by the operator stay as typed inside a message
// kept in a code page; the code page's own letters are decoded.
TEST(CommandLineFrontEnd, TypedTextsShownAsTyped) {
    struct Case {
        const char* name;
        std::string text;
        CodePage cp;
        std::string shown;
    } cases[] = {
        {"typed name in a code page 850 message", "No se puede abrir el fichero de catastro HOJAS_\xC3\xB1",
         CodePage::Cp850, "No se puede abrir el fichero de catastro HOJAS_\xC3\xB1\n"},
        {"code page 850 letters", "Traducci\xA2n \xA4", CodePage::Cp850, "Traducci\xC3\xB3n \xC3\xB1\n"},
        {"Windows-1252 letters and a typed name", "El archivo DbVexo HOJAS_\xC3\xB1 est\xE1 vac\xEDo",
         CodePage::Windows1252, "El archivo DbVexo HOJAS_\xC3\xB1 est\xC3\xA1 vac\xC3\xADo\n"},
        {"a lone lead byte is a letter of the code page", "\xC3 x", CodePage::Windows1252, "\xC3\x83 x\n"},
        {"an overlong form is not typed text", "\xC0\xAF", CodePage::Windows1252, "\xC3\x80\xC2\xAF\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Streams s;
        CliFrontEnd fe(s.io(false, false));
        Hooks hooks{&fe};
        message_box(hooks, c.text, c.cp);
        EXPECT_EQ(Streams::written(s.err), c.shown);
    }
}

TEST(CommandLine, WholeNumbersOfOptions) {
    struct Case {
        std::string text;
        bool ok;
        long value;
    } cases[] = {{"500", true, 500}, {" 81 ", true, 81}, {"-1", true, -1}, {"+7", true, 7},  {"abc", false, 0},
                 {"", false, 0},     {"12x", false, 0},  {"1 2", false, 0}, {"-", false, 0}, {"9999999999", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        long v = 0;
        EXPECT_EQ(parse_whole_number(c.text, v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
}

// The summary: files the run created or replaced, with their records or
// lines, and each log with its problem lines; a file left alone is not named.
TEST(CommandLine, SummaryOfTheFilesWritten) {
    TempDir d;
    ChangeDir cd(d.path);
    d.write("OLD", std::string(160, 'x'));
    d.write("P.err", "old\n");
    std::vector<RunOutput> outputs = {{"P", RunOutput::Records},       {"P.err", RunOutput::Log},
                                      {"A", RunOutput::Lines},         {"OLD", RunOutput::Records},
                                      {"QUIRAN.ERR", RunOutput::ImportLog}, {"NONE", RunOutput::Records}};
    OutputStamps before = stamp_outputs(outputs);
    std::remove("P.err");
    d.write("P", std::string(80 * 1234, 'r'));
    d.write("P.err",
            "Transformando el fichero.. A.bin\nC\xA2" "digo erroneo >1<\n\nFuera de hoja 1 2\n"
            "***** FICHERO ****** T.2\nsin fin de l\xA1nea");
    d.write("A", "cabecera\nuno\n");
    d.write("QUIRAN.ERR", "T1234 registro de cabecera\n!Error modalidad\nERROR en nombre\nPLANO\n");
    EXPECT_EQ(run_summary(outputs, before),
              (std::vector<std::string>{"P: 1 234 registros", "P.err: 3 l\xC3\xADneas con problemas",
                                        "A: 2 l\xC3\xADneas", "QUIRAN.ERR: 2 l\xC3\xADneas con problemas"}));
    d.write("P.err", "Transformando el fichero.. A.bin\n");
    d.write("P", std::string(80, 'r'));
    EXPECT_EQ(run_summary({{"P", RunOutput::Records}, {"P.err", RunOutput::Log}}, {}),
              (std::vector<std::string>{"P: 1 registro", "P.err: sin problemas"}));
    EXPECT_EQ(group_thousands(240181), "240 181");
    EXPECT_EQ(group_thousands(999), "999");
    EXPECT_EQ(group_thousands(1000000), "1 000 000");
}

// The one start of a program: the summary after the run on standard error,
// -q silences it; the count of sheets heads the progress.
TEST(CommandLineMain, SummaryAfterTheRunUnlessQuiet) {
    struct Case {
        const char* name;
        std::vector<std::string> words;
        std::string err;
    } cases[] = {
        {"summary", {}, "prog: P: 2 registros\nprog: P.err: 1 l\xC3\xADnea con problemas\n"},
        {"-q", {"-q"}, ""},
        {"--quiet", {"--quiet"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        ChangeDir cd(d.path);
        CliProgram p;
        p.spec = {"prog", "prog [-q]", 0, {}};
        p.run = [](Hooks&) {
            write_file("P", std::string(160, 'r'));
            write_file("P.err", "Fuera de hoja 1 2\n");
            return RunEnd::Completed;
        };
        p.outputs = [] { return std::vector<RunOutput>{{"P", RunOutput::Records}, {"P.err", RunOutput::Log}}; };
        std::vector<std::string> words = c.words;
        words.insert(words.begin(), "prog");
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        Streams s;
        struct sigaction old {};
        ::sigaction(SIGINT, nullptr, &old);
        EXPECT_EQ(command_line_main(static_cast<int>(argv.size()), argv.data(), p, s.io(false, false)), kExitCompleted);
        ::sigaction(SIGINT, &old, nullptr);
        EXPECT_EQ(Streams::written(s.err), c.err);
    }
}

TEST(CommandLine, SheetLinesOfASheetList) {
    TempDir d;
    d.write("TREN", "cabecera\n/A\n/B\n/C sin fin");
    d.write("SOLO", "cabecera\n");
    EXPECT_EQ(count_sheet_lines(d.file("TREN")), 2);
    EXPECT_EQ(count_sheet_lines(d.file("SOLO")), 0);
    EXPECT_EQ(count_sheet_lines(d.file("NADA")), 0);
}
