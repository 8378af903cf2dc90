#!/bin/sh
# Builds the fuzz harnesses of fuzz/ with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs each for a bounded time
# on a scratch copy of its saved inputs fuzz/corpus/<name>/. A crash, a leak,
# undefined behaviour, an input that runs over 10 s or one that needs more
# than the memory limit fails the run: the report and the input's path and
# bytes are printed, and the input is kept in build-fuzz/fuzz-artifacts/<name>/.
#
#   tools/fuzz.sh                         every harness, 20 s each, nproc at a time
#   tools/fuzz.sh --time 120 --jobs 1 --merge   longer, one at a time, and the
#                                         inputs that add coverage merged into
#                                         fuzz/corpus/<name>/
#   tools/fuzz.sh --only dbf,element_mem  only these harnesses
#   tools/fuzz.sh --no-build              run what build-fuzz/ holds
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
build=$top/build-fuzz
rss_mb=2048
timeout_s=10

# one NAME SECONDS MERGE: fuzzes one harness; prints one summary line, or the
# failure. Run by xargs, several at a time.
one() {
    name=$1 seconds=$2 merge=$3
    bin=$build/bin/${name}_fuzz
    corpus=$top/fuzz/corpus/$name
    work=$(mktemp -d "${TMPDIR:-/tmp}/cadfuzz-$name.XXXXXX")
    mkdir "$work/corpus" "$work/artifacts"
    [ -d "$corpus" ] && cp -R "$corpus/." "$work/corpus/"
    before=$(find "$work/corpus" -type f | wc -l)
    export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0
    export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
    rc=0
    (cd "$work" && "$bin" -max_total_time="$seconds" -timeout="$timeout_s" -rss_limit_mb="$rss_mb" \
        -detect_leaks=1 -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus") \
        >"$work/log" 2>&1 || rc=$?
    if [ "$rc" -ne 0 ] || [ -n "$(ls "$work/artifacts")" ]; then
        keep=$build/fuzz-artifacts/$name
        mkdir -p "$keep"
        {
            echo "FAIL $name (exit $rc):"
            # The report: from the first sanitizer or libFuzzer error on.
            sed -n '/ERROR: \|runtime error\|ALARM: \|==ERROR\|deadly signal\|out-of-memory/,$p' "$work/log" | head -80
            for f in "$work"/artifacts/*; do
                [ -f "$f" ] || continue
                cp "$f" "$keep/"
                echo "input: $keep/$(basename "$f") ($(wc -c <"$f") bytes)"
                od -A x -t x1z -v "$f" | head -32
            done
        } >&2
        rm -rf "$work"
        return 1
    fi
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log")
    grown=$(find "$work/corpus" -type f | wc -l)
    line="$name: $execs runs, $rate/s, corpus $before -> $grown"
    if [ "$merge" = 1 ]; then
        mkdir -p "$corpus"
        saved=$(find "$corpus" -type f | wc -l)
        if ! (cd "$work" && "$bin" -merge=1 -timeout="$timeout_s" -rss_limit_mb="$rss_mb" \
                -artifact_prefix="$work/artifacts/" "$corpus" "$work/corpus") >"$work/merge.log" 2>&1; then
            echo "FAIL $name: merge" >&2
            tail -20 "$work/merge.log" >&2
            rm -rf "$work"
            return 1
        fi
        line="$line; fuzz/corpus/$name $saved -> $(find "$corpus" -type f | wc -l) files"
    fi
    echo "$line"
    rm -rf "$work"
}

if [ "${1:-}" = __one ]; then
    shift
    one "$@"
    exit
fi

seconds=20 jobs=$(nproc 2>/dev/null || echo 2) merge=0 only="" build_it=1
while [ $# -gt 0 ]; do
    case $1 in
        --time) seconds=$2; shift 2 ;;
        --jobs) jobs=$2; shift 2 ;;
        --merge) merge=1; shift ;;
        --only) only=$(echo "$2" | tr ',' ' '); shift 2 ;;
        --no-build) build_it=0; shift ;;
        *) sed -n '9,14p' "$0" | sed 's/^# //' >&2; exit 2 ;;
    esac
done

if [ "$build_it" = 1 ]; then
    # Only the harnesses and what they link: no tests, dialogs, GIS or manual pages.
    CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCADASTRO_FUZZ=ON -DCADASTRO_TESTS=OFF -DCADASTRO_GUI=OFF -DCADASTRO_GIS=OFF \
        -DCADASTRO_MANPAGES=OFF -DCADASTRO_BENCH=OFF -DCADASTRO_WERROR=ON >/dev/null
    cmake --build "$build" -j"$jobs" --target fuzzers
fi

if [ -z "$only" ]; then
    for src in fuzz/*_fuzz.cpp; do
        n=$(basename "$src" _fuzz.cpp)
        only="$only $n"
    done
fi
for n in $only; do
    [ -x "$build/bin/${n}_fuzz" ] || { echo "fuzz.sh: no harness $n in $build/bin" >&2; exit 2; }
done

echo "fuzzing $(echo $only | wc -w) harnesses, ${seconds} s each, $jobs at a time"
# xargs exits non-zero when any harness failed, after all have run.
if ! printf '%s\n' $only | xargs -P "$jobs" -I{} "$0" __one {} "$seconds" "$merge"; then
    echo "fuzz.sh: a harness failed (report and input above)" >&2
    exit 1
fi
