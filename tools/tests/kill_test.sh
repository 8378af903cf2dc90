#!/bin/bash
# kill -9 at random moments of every writing program on a generated job large
# enough for the kills to land mid-run. After each kill every output is as it
# was before the run or as a whole run writes it, and every table reads alike
# in python3-dbfread and GDAL with its header count. A run after the kills
# leaves no temporary behind and a table whose size matches its header.
# usage: kill_test.sh BIN_DIR SAMPLE_JOB [KILLS [CASE...]]
set -u
bin=$(cd "$1" && pwd) sample=$(cd "$2" && pwd) kills=${3:-10}
shift 3 2>/dev/null || shift $#
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
RANDOM=23
py=/usr/bin/python3
[ -x "$py" ] || py=python3

all_cases=(
    "QUIRAN S --table PARCELAS --yes -q"
    "QUIRAN T.1 --table PARCELAS --yes -q"
    "PonRotulos SVK1200S.bin 1452?? . PARCELAS ROTULO"
    "tramos TREN -q"
    "atributos A CALLES -q"
    "superficies TREN -q"
    "puntos TREN -q"
)
if [ $# -gt 0 ]; then cases=("$@"); else cases=("${all_cases[@]}"); fi

# The job with every output written once: the state a kill must leave or finish.
"$bin/mkjob" "$work/pristine" --sheets 4 --blocks 48 >/dev/null || exit 1
cp "$sample/QUIRAN.TAB" "$work/pristine/"
(cd "$work/pristine" && for c in "puntos TREN" "textos TREN" "tramos TREN" "superficies TREN" "atributos A CALLES" \
    "QUIRAN S --table PARCELAS --yes" "QUIRAN T.1 --table PARCELAS --yes"; do
    "$bin"/$c </dev/null >/dev/null 2>&1
done)

sums() { (cd "$1" && find . -type f ! -name '*.DBF' ! -name '*.~*' -print0 | sort -z | xargs -0 sha256sum); }
sizes() { (cd "$1" && find . -type f ! -name '*.DBF' -printf '%s %p\n'); }
now_ms() { date +%s%3N; }

# Every table: python3-dbfread (which reads to the end byte) and GDAL (which
# trusts the header count) read the same live records; the size holds at least
# the counted records (a killed append may leave some past them, flagged
# deleted, until the next append cuts them); with "exact", header + records +
# end byte.
tables_ok() {  # DIR [exact]
    local t n_py n_gdal
    for t in "$1"/*.DBF; do
        n_py=$("$py" - "$t" "${2:-}" <<'EOF'
import struct, sys, os, dbfread
path, exact = sys.argv[1], sys.argv[2] == "exact"
with open(path, "rb") as f:
    h = f.read(12)
count, head, rec = struct.unpack("<IHH", h[4:12])
size = os.path.getsize(path)
live = len(dbfread.DBF(path, encoding="cp850", char_decode_errors="replace"))
want = head + count * rec + 1
if size < head + count * rec or (exact and size != want):
    print("header %d, size %d, expected %d" % (count, size, want)); sys.exit(0)
print(live)
EOF
        )
        layer=$(basename "$t" .DBF)
        n_gdal=$(ogrinfo -ro -q -sql "SELECT COUNT(*) FROM \"$layer\" WHERE 1=1" "$t" 2>&1 | sed -n 's/^ *COUNT_\* (Integer) = //p')
        case $n_py in '' | *[!0-9]*) echo "$(basename "$t"): dbfread: ${n_py:-no answer}"; return ;; esac
        [ "$n_py" = "$n_gdal" ] || { echo "$(basename "$t"): dbfread $n_py, ogrinfo ${n_gdal:-?}"; return; }
    done
    echo ok
}

for c in "${cases[@]}"; do
    rm -rf "$work/old" "$work/new"
    cp -a "$work/pristine" "$work/old"
    sums "$work/old" >"$work/old.sums"
    cp -a "$work/pristine" "$work/new"
    t0=$(now_ms)
    (cd "$work/new" && "$bin"/$c </dev/null >/dev/null 2>&1)
    span=$(($(now_ms) - t0 + 5))
    sums "$work/new" >"$work/new.sums"
    sizes "$work/new" >"$work/new.sizes"
    tried=0 survived=0 midway=0
    for i in $(seq 1 "$kills"); do
        rm -rf "$work/j"
        cp -a "$work/pristine" "$work/j"
        delay=$((RANDOM % span))
        (cd "$work/j" && exec "$bin"/$c </dev/null >/dev/null 2>&1) &
        pid=$!
        sleep "$(printf '0.%03d' "$delay")"
        kill -9 $pid 2>/dev/null
        wait $pid 2>/dev/null
        [ $? -eq 137 ] && midway=$((midway + 1))
        tried=$((tried + 1))
        why=ok
        while read -r sum file; do
            grep -qF "$sum  $file" "$work/old.sums" || grep -qF "$sum  $file" "$work/new.sums" || {
                # The import stamps the date and time into its elements: a new sheet is whole when its size is.
                case $c in QUIRAN*) case $file in *.[STPX])
                    grep -qxF "$(stat -c %s "$work/j/$file") $file" "$work/new.sizes" && continue ;; esac ;; esac
                why="$file is neither old nor new"; break; }
        done < <(sums "$work/j")
        [ "$why" = ok ] && why=$(tables_ok "$work/j")
        if [ "$why" = ok ]; then survived=$((survived + 1)); else echo "FAIL: kill -9 after ${delay} ms: $c: $why"; fail=1; fi
    done
    # The next whole run clears what the killed one left and mends the tables.
    (cd "$work/j" && "$bin"/$c </dev/null >/dev/null 2>&1)
    left=$(cd "$work/j" && find . -name '*.~*' | head -1)
    [ -z "$left" ] || { echo "FAIL: $c: temporary left after the next run: $left"; fail=1; }
    why=$(tables_ok "$work/j" exact)
    [ "$why" = ok ] || { echo "FAIL: $c: after the next run: $why"; fail=1; }
    echo "kill -9: $c: $tried tried, $midway killed mid-run, $survived survived (whole run ${span} ms)"
done
exit $fail
