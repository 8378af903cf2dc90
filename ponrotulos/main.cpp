// main.cpp - start of PonRotulos: five arguments, messages on standard output, exit status 0 (1 when the table could not be had or written).
#include <cstdio>

#include "kernel/output_file.h"
#include "ponrotulos/ponrotulos.h"

int main(int argc, char** argv) {
    cad::ignore_file_size_signal();
    if (argc != 6) {
        std::fputs(cad::kPonRotulosUsage, stdout);
        return 0;
    }
    cad::PonRotulosArgs args{argv[1], argv[2], argv[3], argv[4], argv[5]};
    long result = cad::ponrotulos_run(args, stdout);
    std::fflush(stdout);
    // A table it could not have or write is the one failure not reported as success.
    return result == -2 ? 1 : 0;
}
