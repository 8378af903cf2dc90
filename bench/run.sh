#!/bin/bash
# Times every program of the suite over a generated job, each beside a
# read-only pass over the same input (cat to /dev/null), and prints one row per
# program: median time, input MB/s, elements/s, peak memory, syscalls per
# element and the ratio to the read-only pass; then the time ratio on the job
# doubled and, with --gb, the peak memory on a job of about 1 GB.
# Measured by hand, never by the tests or CI. See `bench/run.sh --help`.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=""
gui=OFF
store=$top/out/bench
sheets=20
blocks=84
runs=5
only=""
double=1
gb=0
instr=0
profile=0
fresh=0
nosync=0
tsv=""
md=""

usage() {
    cat <<EOF
usage: bench/run.sh [OPTIONS]

Builds the programs (Release, no tests, no dialogs) in their own folder,
generates a job with mkjob (or reuses the one made with the same parameters),
makes the exchange files P, X, T.1 and S by running the exports on it, and
times each program against a read-only pass over its input.

  --sheets N     sheets of the job (default $sheets)
  --blocks K     blocks per row and column of a sheet (default $blocks; 20 x 84
                 is the reference job: 1.41 M elements, 107 MB of element files)
  --runs N       timed runs per program; the median is shown (default $runs)
  --only LIST    comma-separated rows to measure: puntos,textos,tramos,
                 superficies,atributos,PonRotulos,QUIRAN-T.1,QUIRAN-S,
                 QUIRAN-P,QUIRAN-X,start (default all)
  --no-double    skip the doubled job (time ratio per program)
  --gb           also a job of about 1 GB of element files: peak memory per
                 program (slow: a few minutes and a few GB of disk)
  --instr        instructions per element, a figure free of the machine's
                 load (perf stat, or valgrind's cachegrind where the machine
                 has no hardware counters: slow)
  --profile      perf record each program; the top functions go to the
                 store's prof/ folder and a short list is printed
  --gui          build with the dialogs (Qt), as shipped, in build-bench-gui:
                 shows what loading them costs at start (the start row)
  --build DIR    build folder (default build-bench, or build-bench-gui)
  --store DIR    where jobs and logs are kept (default out/bench)
  --fresh        generate the jobs and exchange files again
  --nosync       run the programs under eatmydata, which turns their fsyncs
                 into no-ops: the difference to a normal run is what flushing
                 every output to disk before it replaces the old one costs
  --tsv FILE     also write the table as tab-separated values
  --md FILE      also write the table as a markdown table
EOF
}

while [ $# -gt 0 ]; do
    case $1 in
    --sheets) sheets=$2; shift ;;
    --blocks) blocks=$2; shift ;;
    --runs) runs=$2; shift ;;
    --only) only=$2; shift ;;
    --no-double) double=0 ;;
    --gb) gb=1 ;;
    --instr) instr=1 ;;
    --profile) profile=1 ;;
    --gui) gui=ON ;;
    --build) build=$2; shift ;;
    --store) store=$2; shift ;;
    --fresh) fresh=1 ;;
    --nosync) nosync=1 ;;
    --tsv) tsv=$2; shift ;;
    --md) md=$2; shift ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
    esac
    shift
done
if [ -z "$build" ]; then
    build=$top/build-bench
    [ "$gui" = OFF ] || build=$build-gui
fi
case $build in /*) ;; *) build=$(pwd)/$build ;; esac
case $store in /*) ;; *) store=$(pwd)/$store ;; esac
case $tsv in "" | /*) ;; *) tsv=$(pwd)/$tsv ;; esac
case $md in "" | /*) ;; *) md=$(pwd)/$md ;; esac
for n in "$sheets" "$blocks" "$runs"; do
    case $n in '' | *[!0-9]* | 0) usage >&2; exit 2 ;; esac
done

all_rows="puntos textos tramos superficies atributos PonRotulos QUIRAN-T.1 QUIRAN-S QUIRAN-P QUIRAN-X start"
rows=""
for r in $all_rows; do
    if [ -z "$only" ] || [[ ",$only," == *",$r,"* ]]; then rows="$rows $r"; fi
done
[ -n "$rows" ] || { echo "bench: --only names no row" >&2; exit 2; }

# Tools: GNU time for the peak memory, strace for the syscalls.
need=()
[ -x /usr/bin/time ] || need+=(time)
[ "$nosync" = 0 ] || command -v eatmydata >/dev/null 2>&1 || need+=(eatmydata)
command -v strace >/dev/null 2>&1 || need+=(strace)
if [ ${#need[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -o DPkg::Lock::Timeout=600 "${need[@]}" >/dev/null
fi
counters=0
if perf stat -x, -e instructions:u true 2>&1 >/dev/null | grep -q '^[0-9]'; then counters=1; fi
if [ "$instr" = 1 ] && [ "$counters" = 0 ] && ! command -v valgrind >/dev/null 2>&1; then
    echo "bench: --instr needs hardware counters for perf or valgrind installed" >&2
    exit 2
fi

# The build: optimised as shipped, with debug information for the profiler;
# the dialogs only with --gui.
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O3 -DNDEBUG -g" \
        -DCADASTRO_TESTS=OFF -DCADASTRO_GUI=$gui -DCADASTRO_FUZZ=OFF >/dev/null
fi
cmake --build "$build" -j2 --target mkjob puntos textos tramos superficies atributos QUIRAN PonRotulos >/dev/null
bin=$build/bin

# Elements and bytes of element files, walking the heads.
count_elements() {
    python3 - "$@" <<'EOF'
import struct, sys
n = 0
for name in sys.argv[1:]:
    with open(name, 'rb') as f:
        d = f.read()
    i = 0
    while i + 12 <= len(d):
        i += 48 + 12 * (d[i + 9] + struct.unpack_from('<H', d, i + 10)[0])
        n += 1
print(n)
EOF
}
bytes_of() { cat "$@" | wc -c; }

# An empty copy of a dBase table: its header, no records, the end mark.
empty_table() {
    local hl
    hl=$(od -An -tu2 -j8 -N2 "$1" | tr -d ' ')
    head -c "$hl" "$1" >"$2"
    printf '\0\0\0\0' | dd of="$2" bs=1 seek=4 conv=notrunc 2>/dev/null
    printf '\032' >>"$2"
}

# Makes (or reuses) the job of SHEETS x BLOCKS under $store and everything the
# rows need: the exchange files, one scratch folder per import kind, and the
# element counts. Prints the job's folder.
prepare() {
    local s=$1 b=$2 d=$store/s$1-b$2 k
    if [ "$fresh" = 1 ]; then rm -rf "$d"; fi
    if [ -f "$d/ready" ]; then echo "$d"; return; fi
    rm -rf "$d"
    mkdir -p "$d/logs"
    "$bin/mkjob" "$d/job" --sheets "$s" --blocks "$b" >"$d/logs/mkjob.out"
    cd "$d/job"
    [ -f QUIRAN.TAB ] || cp "$top/samples/job/QUIRAN.TAB" .
    for p in puntos textos tramos superficies; do
        "$bin/$p" TREN >/dev/null 2>"$d/logs/prepare-$p.err" || echo "bench: $p ended with status $? on the job" >&2
    done
    mkdir -p "$d/atributos" "$d/ponrotulos"
    cp A CALLES "$d/atributos/" 2>/dev/null || true
    cp A "$d/atributos/A.orig" 2>/dev/null || true
    cp CATDBS.DBF PARCELAS.DBF "$d/ponrotulos/"
    for k in T.1 S P X; do
        mkdir -p "$d/q-$k"
        [ -f "$k" ] && cp "$k" "$d/q-$k/"
        cp QUIRAN.TAB CATDBS.DBF "$d/q-$k/"
        empty_table PARCELAS.DBF "$d/q-$k/PARCELAS.empty"
    done
    count_elements ./*.bin >"$d/elements"
    bytes_of ./*.bin >"$d/bytes"
    # The elements each import writes, from one import run.
    for k in T.1 S P X; do
        (cd "$d/q-$k" && reset_import && "$bin/QUIRAN" "$k" --table PARCELAS --yes </dev/null >"$d/logs/prepare-QUIRAN-$k.out" 2>&1) ||
            echo "bench: QUIRAN $k ended with status $? on the job" >&2
        (cd "$d/q-$k" && shopt -s nullglob && written=(./*.[TSPX]) && count_elements "${written[@]}" >"$d/elements-$k") 2>/dev/null ||
            echo 0 >"$d/elements-$k"
    done
    touch "$d/ready"
    echo "$d"
}

# Before every import run: no element files from the last run, an empty table.
reset_import() {
    rm -f ./*.[TSPX] QUIRAN.ERR
    cp PARCELAS.empty PARCELAS.DBF
}

# Per row: the folder it runs in, what to do before each run (not timed), the
# command, its input files and its element count.
row_setup() {
    case $1 in
    QUIRAN-*) reset_import ;;
    atributos) cp A.orig A ;;
    esac
}
row_dir() {
    case $1 in
    QUIRAN-*) echo "$job/q-${1#QUIRAN-}" ;;
    atributos | PonRotulos) echo "$job/${1,,}" ;;
    *) echo "$job/job" ;;
    esac
}
row_command() {
    case $1 in
    puntos | textos | tramos | superficies) cmd=("$bin/$1" TREN) ;;
    atributos) cmd=("$bin/atributos" A CALLES) ;;
    PonRotulos)
        # shellcheck disable=SC2016  # the loop's variables are the inner shell's
        cmd=(sh -c 'for f in "$0"/job/*.bin; do "$1" "$f" "1452??" . PARCELAS ROTULO; done' "$job" "$bin/PonRotulos") ;;
    QUIRAN-*) cmd=("$bin/QUIRAN" "${1#QUIRAN-}" --table PARCELAS --yes) ;;
    start) cmd=("$bin/puntos" --version) ;;
    esac
    if [ "$nosync" = 1 ]; then cmd=(eatmydata "${cmd[@]}"); fi
}
row_inputs() {
    local j=$job/job
    case $1 in
    puntos | textos | tramos) inputs=("$j/TREN" "$j/CATASTRO.TAB" "$j"/*.bin) ;;
    superficies) inputs=("$j/TREN" "$j/CATASTRO.TAB" "$j"/*.bin "$j/CATDBS.DBF" "$j/PARCELAS.DBF" "$j/REFCAT.TXT") ;;
    atributos) inputs=("$job/atributos/A.orig" "$job/atributos/CALLES") ;;
    PonRotulos) inputs=("$j"/*.bin "$job/ponrotulos/CATDBS.DBF" "$job/ponrotulos/PARCELAS.DBF") ;;
    QUIRAN-*) local k=${1#QUIRAN-}; inputs=("$job/q-$k/$k" "$job/q-$k/QUIRAN.TAB" "$job/q-$k/CATDBS.DBF" "$job/q-$k/PARCELAS.empty") ;;
    start) inputs=() ;;
    esac
}
row_elements() {
    case $1 in
    QUIRAN-*) cat "$job/elements-${1#QUIRAN-}" ;;
    atributos) wc -l <"$job/atributos/A.orig" ;;
    start) echo 0 ;;
    *) cat "$job/elements" ;;
    esac
}

now_us() { local t=${EPOCHREALTIME/[.,]/}; echo "${t#0}"; }
# User + system time of the finished children, in ms (`times` with no fork).
cpu_ms() {
    local u s m
    times >"$job/logs/times"
    { read -r _ _; read -r u s; } <"$job/logs/times"
    cpu=0
    for t in "$u" "$s"; do
        m=${t%%m*}; t=${t#*m}; t=${t%s}; t=${t/[.,]/}
        cpu=$((cpu + 10#$m * 60000 + 10#$t))
    done
}
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Times one row N times, each run followed by the read-only pass; sets
# t_prog and t_read (median wall seconds), c_prog and c_read (median user +
# system seconds), spread (slowest - fastest wall time over the median, %) and
# status (the worst exit status seen).
time_row() {
    local r=$1 n=$2 i t0 t1 c0 tp=() tr=() cp=() cr=() rc cpu
    row_command "$r"
    row_inputs "$r"
    cd "$(row_dir "$r")"
    status=0
    # One untimed run warms the page cache and the program's pages.
    row_setup "$r"; "${cmd[@]}" </dev/null >/dev/null 2>&1 || true
    for ((i = 0; i < n; i++)); do
        row_setup "$r"
        sync
        cpu_ms; c0=$cpu
        t0=$(now_us)
        rc=0; "${cmd[@]}" </dev/null >/dev/null 2>&1 || rc=$?
        t1=$(now_us)
        cpu_ms
        [ "$rc" -le "$status" ] || status=$rc
        tp+=($((t1 - t0))); cp+=($((cpu - c0)))
        c0=$cpu
        t0=$(now_us)
        if [ "$r" = start ]; then /bin/true; else cat "${inputs[@]}" >/dev/null; fi
        t1=$(now_us)
        cpu_ms
        tr+=($((t1 - t0))); cr+=($((cpu - c0)))
    done
    t_prog=$(printf '%s\n' "${tp[@]}" | median | awk '{ printf "%.4f", $1 / 1e6 }')
    t_read=$(printf '%s\n' "${tr[@]}" | median | awk '{ printf "%.4f", $1 / 1e6 }')
    c_prog=$(printf '%s\n' "${cp[@]}" | median | awk '{ printf "%.3f", $1 / 1e3 }')
    c_read=$(printf '%s\n' "${cr[@]}" | median | awk '{ printf "%.3f", $1 / 1e3 }')
    spread=$(printf '%s\n' "${tp[@]}" | sort -n | awk -v m="$t_prog" '{ v[NR] = $1 } END { printf "%.0f", (v[NR] - v[1]) / 1e6 / m * 100 }')
}

# Peak memory (MiB) of one run, from GNU time.
peak_row() {
    local r=$1 f=$job/logs/$1.time
    row_command "$r"
    cd "$(row_dir "$r")"
    row_setup "$r"
    /usr/bin/time -v -o "$f" "${cmd[@]}" </dev/null >/dev/null 2>&1 || true
    awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$f"
}

# Syscalls of one run under strace -c -f; the whole table stays in logs/.
syscalls_row() {
    local r=$1 f=$job/logs/$1.strace
    row_command "$r"
    cd "$(row_dir "$r")"
    row_setup "$r"
    strace -c -f -o "$f" "${cmd[@]}" </dev/null >/dev/null 2>&1 || true
    awk '$NF == "total" { print $(NF - 2) + 0 }' "$f"
}

# Instructions of one run (user space), from perf or cachegrind.
instr_row() {
    local r=$1 f=$job/logs/$1.instr
    row_command "$r"
    cd "$(row_dir "$r")"
    row_setup "$r"
    if [ "$counters" = 1 ]; then
        perf stat -x, -e instructions:u -o "$f" "${cmd[@]}" </dev/null >/dev/null 2>&1 || true
        awk -F, '/instructions/ { print $1 + 0 }' "$f"
    else
        rm -f "$f".*
        valgrind --tool=cachegrind --cache-sim=no --trace-children=yes --cachegrind-out-file=/dev/null \
            --log-file="$f.%p" "${cmd[@]}" </dev/null >/dev/null 2>&1 || true
        cat "$f".* | awk '/I *refs:/ { gsub(/,/, "", $NF); s += $NF } END { print s + 0 }'

    fi
}

# perf record of one run; the top functions by own samples.
profile_row() {
    local r=$1 p=$job/prof
    mkdir -p "$p"
    row_command "$r"
    cd "$(row_dir "$r")"
    row_setup "$r"
    perf record -q -F 999 --call-graph dwarf -o "$p/$r.data" -- "${cmd[@]}" </dev/null >/dev/null 2>&1 || true
    perf report -i "$p/$r.data" --no-children --stdio --percent-limit 0.5 --sort dso,symbol 2>/dev/null >"$p/$r.txt" || true
    perf report -i "$p/$r.data" --no-children --stdio --percent-limit 2 --sort dso,symbol -g none 2>/dev/null |
        grep -E '^ +[0-9.]+%' | head -n 12 | sed -e 's/ *- *- *$//' -e "s/^/  $r: /" | cut -c1-150
}

fmt() { awk -v a="$1" -v b="$2" -v p="${3:-1}" 'BEGIN { if (b == 0) print "-"; else printf "%.*f\n", p, a / b }'; }

load=$(cut -d' ' -f1-3 /proc/loadavg)
job=$(prepare "$sheets" "$blocks")
elements=$(cat "$job/elements")
ebytes=$(cat "$job/bytes")
commit=$(git -C "$top" rev-parse --short HEAD 2>/dev/null || echo "?")

printf 'job: %s sheets x %s blocks, %s elements, %.1f MB of element files (%s)\n' \
    "$sheets" "$blocks" "$elements" "$(fmt "$ebytes" 1e6 1)" "$job"
printf 'build: %s at %s; medians of %s runs; load average before: %s\n\n' "$build" "$commit" "$runs" "$load"

header=(program "input MB" elements "time s" "spread %" "MB/s" "elem/s" "read s" ratio "cpu s" "cpu ratio" "peak MiB" "sysc/elem")
[ "$instr" = 1 ] && header+=("instr/elem")
header+=(status)
line() { printf '%-12s %8s %8s %7s %8s %6s %8s %7s %6s %6s %9s %8s %9s' "${@:1:13}"; shift 13; for c in "$@"; do printf ' %10s' "$c"; done; printf '\n'; }
line "${header[@]}"
[ -z "$tsv" ] || { IFS=$'\t'; echo "${header[*]}" >"$tsv"; unset IFS; }
if [ -n "$md" ]; then
    { printf '| %s ' "${header[@]}"; printf '|\n'; printf '|---%.0s' "${header[@]}"; printf '|\n'; } >"$md"
fi

declare -A base_time base_cpu base_instr
for r in $rows; do
    row_inputs "$r"
    if [ "$r" != start ] && [ ${#inputs[@]} -gt 0 ] && [ ! -f "${inputs[0]}" ]; then
        line "$r" - - - - - - - - - - - - "no input"
        continue
    fi
    n=$(row_elements "$r")
    mb=$( ((${#inputs[@]})) && fmt "$(bytes_of "${inputs[@]}")" 1e6 1 || echo 0)
    time_row "$r" "$runs"
    base_time[$r]=$t_prog
    base_cpu[$r]=$c_prog
    st=$status
    peak=$(peak_row "$r")
    calls=$(syscalls_row "$r")
    cols=("$r" "$mb" "$n" "$t_prog" "$spread" "$(fmt "$mb" "$t_prog" 0)" "$(fmt "$n" "$t_prog" 0)" "$t_read"
        "$(fmt "$t_prog" "$t_read" 1)" "$c_prog" "$(fmt "$c_prog" "$c_read" 1)" "$peak" "$(fmt "$calls" "$n" 2)")
    [ "$r" = start ] && cols[12]="$calls/run"
    if [ "$instr" = 1 ]; then
        base_instr[$r]=$(instr_row "$r")
        cols+=("$(fmt "${base_instr[$r]}" "$n" 0)")
    fi
    cols+=("$([ "$st" = 0 ] && echo ok || echo "exit $st")")
    line "${cols[@]}"
    [ -z "$tsv" ] || { IFS=$'\t'; echo "${cols[*]}" >>"$tsv"; unset IFS; }
    [ -z "$md" ] || { printf '| %s ' "${cols[@]}"; printf '|\n'; } >>"$md"
done
printf '\nread s: the read-only pass (cat of the input files to /dev/null; /bin/true for start);\n'
printf 'cpu s: user + system time; spread: (slowest - fastest) / median of the wall times\n'
printf 'logs, strace tables and GNU time reports: %s/logs\n' "$job"
printf 'load average after: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"

if [ "$profile" = 1 ]; then
    printf '\nprofile (own samples, perf record; full reports in %s/prof):\n' "$job"
    for r in $rows; do profile_row "$r"; done
fi

if [ "$double" = 1 ]; then
    base_job=$job
    job=$(prepare $((sheets * 2)) "$blocks")
    printf '\ndoubled job (%s sheets, %s elements): ratio to the job above of wall time, cpu time' \
        $((sheets * 2)) "$(cat "$job/elements")"
    [ "$instr" = 1 ] && printf ', instructions'
    printf '\n'
    out=""
    for r in $rows; do
        [ -n "${base_time[$r]:-}" ] || continue
        time_row "$r" "$runs"
        x="$r $(fmt "$t_prog" "${base_time[$r]}" 2)/$(fmt "$c_prog" "${base_cpu[$r]}" 2)"
        [ "$instr" = 1 ] && x="$x/$(fmt "$(instr_row "$r")" "${base_instr[$r]}" 2)"
        printf '  %s\n' "$x"
        out="$out, $x"
    done
    out=${out#, }
    [ -z "$tsv" ] || printf 'doubled\t%s\n' "${out# }" >>"$tsv"
    [ -z "$md" ] || printf '\nDoubled job: %s\n' "${out# }" >>"$md"
    job=$base_job
fi

if [ "$gb" = 1 ]; then
    per_sheet=$((ebytes / sheets))
    gsheets=$(((1000000000 + per_sheet - 1) / per_sheet))
    job=$(prepare "$gsheets" "$blocks")
    printf '\n1 GB job (%s sheets, %s elements, %.0f MB of element files): peak memory, MiB\n' \
        "$gsheets" "$(cat "$job/elements")" "$(fmt "$(cat "$job/bytes")" 1e6 0)"
    out=""
    for r in $rows; do out="$out $r $(peak_row "$r")"; done
    echo "${out# }"
    [ -z "$tsv" ] || printf '1GB peak MiB\t%s\n' "${out# }" >>"$tsv"
    [ -z "$md" ] || printf '\n1 GB job, peak MiB: %s\n' "${out# }" >>"$md"
fi
