#!/bin/sh
# Installs what the tests need (Debian packages), builds the suite twice (a
# plain build with the dialogs, and one with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs the whole test suite in both.
#
# Each build folder is configured with every option set, so a folder left
# with other options (tests or dialogs off) cannot make a half of the run
# test less; ctest fails when a build holds no tests.
#
#   tools/test.sh                          everything
#   tools/test.sh configure plain|sanitize DIR   only configure DIR as that build
#   tools/test.sh ctest DIR                only run the tests of a built DIR
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

jobs=$(nproc 2>/dev/null || echo 2)

# configure plain|sanitize DIR
configure() {
    # A folder configured with another generator cannot be reconfigured with Ninja.
    if [ -f "$2/CMakeCache.txt" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$2/CMakeCache.txt"; then
        rm -rf "$2/CMakeCache.txt" "$2/CMakeFiles"
    fi
    case $1 in
        plain)
            cmake -S "$top" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCADASTRO_TESTS=ON \
                -DCADASTRO_GUI=ON -DCADASTRO_GUI_REQUIRED=ON -DCADASTRO_SANITIZE=OFF -DCADASTRO_FUZZ=OFF \
                -DCADASTRO_BENCH=OFF -DCADASTRO_WERROR=ON -DCADASTRO_MANPAGES=ON -DCADASTRO_GIS=ON -DCADASTRO_GIS_REQUIRED=ON ;;
        sanitize)
            cmake -S "$top" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCADASTRO_TESTS=ON \
                -DCADASTRO_GUI=OFF -DCADASTRO_GUI_REQUIRED=OFF -DCADASTRO_SANITIZE=ON -DCADASTRO_FUZZ=OFF \
                -DCADASTRO_BENCH=OFF -DCADASTRO_WERROR=ON -DCADASTRO_MANPAGES=ON -DCADASTRO_GIS=ON -DCADASTRO_GIS_REQUIRED=OFF ;;
        *) echo "test.sh: configure plain|sanitize DIR" >&2; exit 2 ;;
    esac
}

# ctest DIR: every test of the build; none found is a failure.
run_ctest() {
    QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --test-dir "$1" -j"$jobs" --output-on-failure --no-tests=error
}

case ${1:-} in
    configure) configure "$2" "$3"; exit 0 ;;
    ctest) run_ctest "$2"; exit 0 ;;
    "") ;;
    *) sed -n '10,12p' "$0" | sed 's/^# //' >&2; exit 2 ;;
esac

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get update
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
    g++ cmake ninja-build googletest libgtest-dev libgmock-dev python3 python3-dbfread \
    qt6-base-dev qt6-translations-l10n xvfb xauth libgl-dev scdoc parallel desktop-file-utils \
    libgdal-dev libsqlite3-dev gdal-bin python3-qgis qgis-providers \
    clang libclang-rt-dev llvm

configure plain build
cmake --build build -j"$jobs"
run_ctest build

configure sanitize build-sanitize
cmake --build build-sanitize -j"$jobs"
run_ctest build-sanitize
