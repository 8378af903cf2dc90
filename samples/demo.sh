#!/bin/sh
# Runs every program of the suite on a fresh copy of the bundled sample job
# and says, per program, what it wrote and how many problems it logged.
#
# usage: samples/demo.sh [BUILD_DIR]     build the programs in BUILD_DIR (build-demo)
#        samples/demo.sh --bin DIR       use programs already built in DIR
# The job is copied to out/demo/ (or to $DEMO_OUT); everything stays there.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
bin=""
build=$top/build-demo
case ${1:-} in
    --bin) bin=$(cd "$2" && pwd) ;;
    "") ;;
    *) build=$1; case $build in /*) ;; *) build=$(pwd)/$build ;; esac ;;
esac
work=${DEMO_OUT:-$top/out/demo}

say() { printf '\n\033[1m%s\033[0m\n' "$*"; }
[ -t 1 ] || say() { printf '\n%s\n' "$*"; }

if [ -z "$bin" ]; then
    if ! command -v cmake >/dev/null 2>&1 || ! command -v g++ >/dev/null 2>&1; then
        sudo=""
        [ "$(id -u)" -eq 0 ] || sudo=sudo
        $sudo apt-get update
        $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y g++ cmake ninja-build
    fi
    # A folder of its own: the demo needs only the programs, and leaves
    # build/ (tests and dialogs on) to tools/test.sh and to builds by hand.
    say "Building the programs in $build (a few minutes the first time)"
    if [ ! -f "$build/CMakeCache.txt" ]; then
        gen=""
        command -v ninja >/dev/null 2>&1 && gen="-G Ninja"
        # shellcheck disable=SC2086
        cmake -S "$top" -B "$build" $gen -DCADASTRO_TESTS=OFF -DCADASTRO_GUI=OFF -DCADASTRO_MANPAGES=OFF >/dev/null
    fi
    cmake --build "$build" --target puntos textos tramos superficies atributos QUIRAN PonRotulos
    bin=$build/bin
fi

rm -rf "$work"
mkdir -p "$work"
cp -R "$top/samples/job/." "$work/"
cd "$work"

# One program: its command line, then the summary it prints at its end (files
# written, records, problem lines per log) and its exit status.
run() {
    printf '\n$ %s\n' "$*"
    status=0
    "$bin/$@" >"$work/stdout.txt" || status=$?
    [ "$status" -eq 0 ] || printf '  (exit status %d)\n' "$status"
}
# Where to look: the log, with its first problem lines (code page 850, but
# for the one line of S.err that is in Windows ANSI: its other lines are ASCII).
look() {
    [ -f "$1" ] || return 0
    n=$(grep -c -a -v -e '^Transformando el fichero\.\. ' -e '^\*\*\*\*\* FICHERO \*\*\*\*\*\* ' -e '^[[:space:]]*$' "$1" || true)
    [ "$n" -gt 0 ] || return 0
    printf '  see %s/%s, for instance:\n' "$work" "$1"
    grep -a -v -e '^Transformando el fichero\.\. ' -e '^\*\*\*\*\* FICHERO \*\*\*\*\*\* ' -e '^[[:space:]]*$' "$1" |
        head -n "${2:-2}" | { iconv -f "${3:-CP850}" -t UTF-8 2>/dev/null || cat; } | sed 's/^/    /'
}
# A dBase table with its field names: python3-dbfread, else GDAL's ogrinfo.
show_table() {
    py=python3
    [ -x /usr/bin/python3 ] && py=/usr/bin/python3
    if "$py" -c 'import dbfread' 2>/dev/null; then
        "$py" - "$1" "${2:-4}" <<'PY'
import sys, dbfread
table = dbfread.DBF(sys.argv[1], encoding="cp850", char_decode_errors="replace")
rows = list(table)
print(f"  {sys.argv[1]}: {len(rows)} records; the first {min(len(rows), int(sys.argv[2]))}:")
names = table.field_names
print("    " + " | ".join(names))
for row in rows[: int(sys.argv[2])]:
    print("    " + " | ".join(str(row[n]).strip() for n in names))
PY
    elif command -v ogrinfo >/dev/null 2>&1; then
        ogrinfo -ro -al -q "$1" | head -n "$((${2:-4} * 12))" | sed 's/^/    /'
    else
        printf '  (install python3-dbfread or gdal-bin to see %s)\n' "$1"
    fi
}

say "1. The exports: sheet list TREN and the element files *.bin to exchange files"
run puntos TREN
look P.err
run textos TREN
look X.err
run tramos TREN
look T.err
printf '  error markers: %s files SHEET.T to lay over the sheets\n' "$(ls ./*.T | wc -l | tr -d ' ')"

say "2. atributos: street names from CALLES into the attributes file A"
run atributos A CALLES

say "3. superficies: one record per surface label, with the parcel table's values"
run superficies TREN --manzana-duplicada --calle-cero --portal-cero
look S.err 3 WINDOWS-1252

say "4. PonRotulos: parcel label texts of sheet SVK1200S into the field ROTULO"
run PonRotulos SVK1200S.bin '1452??' . PARCELAS ROTULO
sed 's/^/  /' "$work/stdout.txt" | head -n 3
show_table PARCELAS.DBF 3

# QUIRAN: the exchange files back into element files, in a directory of their
# own whose active table is the parcel table without its records.
say "5. QUIRAN: the exchange files back into element files (in import/)"
imp=$work/import
mkdir -p "$imp"
cp TREN CATASTRO.TAB CATDBS.DBF REFCAT.TXT QUIRAN.TAB T.1 P X S "$imp/"
hl=$(od -An -tu2 -j8 -N2 PARCELAS.DBF | tr -d ' ')
head -c "$hl" PARCELAS.DBF >"$imp/PARCELAS.DBF"
printf '\0\0\0\0' | dd of="$imp/PARCELAS.DBF" bs=1 seek=4 conv=notrunc 2>/dev/null
printf '\032' >>"$imp/PARCELAS.DBF"
cd "$imp"
for f in T.1 P X S; do
    run QUIRAN "$f" --table PARCELAS --yes
    printf '  %s sheets imported; %s\n' "$(grep '^PLANO=' "$work/stdout.txt" | sort -u | wc -l | tr -d ' ')" \
        "$(grep -a 'Tiempo empleado' "$work/stdout.txt" || true)"
done
show_table PARCELAS.DBF 3

# The element files of each sheet put together and exported again give the
# same exchange files, but for block records whose sheet code REFCAT.TXT
# gives under another parcel of the block (the import refers a block label
# to all its parcels).
say "6. The imported sheets exported again, against the first exports"
for f in "$work"/*.bin; do
    s=$(basename "$f" .bin)
    cat "$s.T" "$s.P" "$s.X" "$s.S" >"$s.bin"
done
for p in tramos puntos textos superficies; do "$bin/$p" -q TREN || true; done
for f in T.1 P X S; do
    if cmp -s "$f" "$work/$f"; then
        printf '  %s: the same\n' "$f"
    else
        fold -w 80 "$work/$f" >first.txt
        fold -w 80 "$f" >again.txt
        printf '  %s: %s records differ (diff %s/first.txt %s/again.txt)\n' "$f" \
            "$(diff first.txt again.txt | grep -c '^<' || true)" "$imp" "$imp"
    fi
done
rm -f "$work/stdout.txt"
say "Everything is in $work"
