#!/bin/sh
# tools/test.sh cannot test less than asked: a build folder left with the
# tests and dialogs off (as an old demo left build/) is configured again with
# them on, and ctest fails on a build that holds no tests.
# usage: test_sh_test.sh SOURCE_DIR
set -eu
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dir=$work/build

cmake -S "$src" -B "$dir" -G Ninja -DCADASTRO_TESTS=OFF -DCADASTRO_GUI=OFF -DCADASTRO_MANPAGES=OFF >/dev/null
if "$src/tools/test.sh" ctest "$dir" >"$work/ctest.txt" 2>&1; then
    echo "FAIL: ctest passed on a build without tests"; cat "$work/ctest.txt"; exit 1
fi
grep -q "No tests were found" "$work/ctest.txt" || { echo "FAIL: no 'No tests were found'"; cat "$work/ctest.txt"; exit 1; }

"$src/tools/test.sh" configure plain "$dir" >"$work/configure.txt" 2>&1 || { cat "$work/configure.txt"; exit 1; }
for setting in CADASTRO_TESTS:BOOL=ON CADASTRO_GUI:BOOL=ON CADASTRO_GUI_REQUIRED:BOOL=ON CADASTRO_WERROR:BOOL=ON \
    CADASTRO_MANPAGES:BOOL=ON CADASTRO_SANITIZE:BOOL=OFF; do
    grep -qx "$setting" "$dir/CMakeCache.txt" || { echo "FAIL: $setting not in the cache"; exit 1; }
done
# The plain build's tests are there: the dialogs' tests among them.
ctest --test-dir "$dir" -N | grep -q cadastro_dialogo_tests || { echo "FAIL: no dialog tests"; exit 1; }

# A folder made with another generator is configured afresh.
command -v make >/dev/null 2>&1 || { echo ok; exit 0; }
other=$work/make
cmake -S "$src" -B "$other" -G "Unix Makefiles" -DCADASTRO_TESTS=OFF -DCADASTRO_GUI=OFF -DCADASTRO_MANPAGES=OFF >/dev/null
"$src/tools/test.sh" configure sanitize "$other" >"$work/configure2.txt" 2>&1 || { cat "$work/configure2.txt"; exit 1; }
grep -qx CADASTRO_SANITIZE:BOOL=ON "$other/CMakeCache.txt" || { echo "FAIL: sanitize not on"; exit 1; }
grep -qx CADASTRO_TESTS:BOOL=ON "$other/CMakeCache.txt" || { echo "FAIL: tests not on"; exit 1; }
echo ok
