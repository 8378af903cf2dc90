// Tests of cadastro-dialogo's start: it reads the command line of the program
// it is named for exactly as the program does (help, -C, usage errors), and
// refuses a missing or unknown program name.
#include <QtTest>

#include <string>
#include <vector>

#include "testsupport/fixtures.h"

using namespace cad::test;

class CadastroDialogoTest : public QObject {
    Q_OBJECT
private slots:
    void reads_the_program_command_line() {
        struct Case {
            const char* name;
            std::vector<std::string> args;
            const char* program;  ///< gives the same status and output without --gui
            std::vector<std::string> program_args;
        } cases[] = {
            {"help", {"puntos", "--help"}, "puntos", {"--help"}},
            {"version", {"QUIRAN", "--version"}, "QUIRAN", {"--version"}},
            {"a code not in the list", {"tramos", "--gui", "--codes=999999"}, "tramos", {"--codes=999999"}},
            {"an unknown option", {"atributos", "--nada"}, "atributos", {"--nada"}},
            {"-C into a missing folder", {"superficies", "-C", "nada"}, "superficies", {"-C", "nada"}},
        };
        for (const auto& c : cases) {
            TempDir d;
            Result dialog = run_program(bin("cadastro-dialogo"), c.args, d.path);
            Result program = run_program(bin(c.program), c.program_args, d.path);
            QVERIFY2(program.status == 0 || program.status == 2, c.name);
            QCOMPARE(dialog.status, program.status);
            QCOMPARE(dialog.out, program.out);
            QCOMPARE(dialog.err, program.err);
        }
    }

    void refuses_a_missing_or_unknown_program() {
        for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"nada"}, {"PonRotulos"}}) {
            TempDir d;
            Result r = run_program(bin("cadastro-dialogo"), args, d.path);
            QCOMPARE(r.status, 2);
            QVERIFY(r.err.rfind("usage: cadastro-dialogo PROGRAM", 0) == 0);
            QCOMPARE(r.out, std::string());
        }
    }
};

QTEST_MAIN(CadastroDialogoTest)
#include "cadastro_dialogo_test.moc"
