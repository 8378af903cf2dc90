// Tests of --gui as every graphical program has it: "cadastro-dialogo
// PROGRAM ARGS…" found beside the program or in an installed tree, or the
// no-dialogs message. The program is a copy of the built puntos, so each case
// chooses which dialog executable (a script that records its arguments) it sees.
#include <gtest/gtest.h>

#include <filesystem>

#include "kernel/cli.h"
#include "testsupport/fixtures.h"

using namespace cad;
using namespace cad::test;

TEST(GuiOption, StartsTheDialogExecutableWithTheSameArguments) {
    const std::string kRecorder = "#!/bin/sh\nprintf '%s\\n' \"$@\" > args.txt\npwd >> args.txt\nexit 7\n";
    struct Case {
        const char* name;
        const char* dialog;  ///< where the recorder stands, relative to the program's folder; null: nowhere
        std::vector<std::string> args;
        int status;
        std::string recorded;  ///< after the arguments, the folder the dialog started in
        std::string err;
    } cases[] = {
        {"beside the program", "cadastro-dialogo", {"--gui", "LISTA"}, 7, "puntos\n--gui\nLISTA\n", ""},
        {"installed: -C is left to the dialog, which reads the same arguments",
         "INSTALLED",
         {"-C", "sub", "LISTA", "--gui"},
         7,
         "puntos\n-C\nsub\nLISTA\n--gui\n",
         ""},
        {"no dialog executable", nullptr, {"--gui"}, kExitUsage, "",
         "puntos: this build has no dialogs (Qt 6 Widgets was not found)\n"},
        {"no dialog executable, bad -C", nullptr, {"--gui", "-C", "nada"}, kExitUsage, "",
         "puntos: cannot change into 'nada': No such file or directory\n"},
        {"--help comes first", "cadastro-dialogo", {"--gui", "--help"}, 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        std::filesystem::create_directories(d.file("usr/bin"));
        std::filesystem::create_directories(d.file("sub"));
        const std::string program = d.file("usr/bin/puntos");
        std::filesystem::copy_file(bin("puntos"), program);
        if (c.dialog) {
            std::string dialog = std::string(c.dialog) == "INSTALLED"
                                     ? d.file("usr/bin/") + kInstalledDialogDir + "/cadastro-dialogo"
                                     : d.file("usr/bin/") + c.dialog;
            std::filesystem::create_directories(std::filesystem::path(dialog).parent_path());
            write_file(dialog, kRecorder);
            std::filesystem::permissions(dialog, std::filesystem::perms(0755));
        }
        Result r = run_program(program, c.args, d.path);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(d.read("args.txt"), c.recorded.empty() ? "" : c.recorded + d.path + "\n");
        EXPECT_FALSE(d.exists("P"));
    }
}
