#!/bin/sh
# Eight generated jobs, exported by tools/lotes.sh with eight jobs at once, give
# byte for byte the files and the table of the same jobs run one after the other.
# usage: batch_test.sh BIN_DIR MKJOB LOTES_SH
set -eu
bin=$(cd "$1" && pwd)
mkjob=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
lotes=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
PATH=$bin:$PATH
export PATH
command -v parallel >/dev/null 2>&1 || { echo "GNU parallel is not installed (apt-get install parallel)"; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/seq" "$tmp/par"
jobs=""
for i in 1 2 3 4 5 6 7 8; do
    # Jobs of different sizes, so that a mix-up between folders shows.
    "$mkjob" "$tmp/seq/job$i" --sheets "$i" --blocks $((2 + i % 3)) >/dev/null
    jobs="$jobs job$i"
done
cp -R "$tmp/seq/." "$tmp/par/"

# Each step: a program and its arguments, run in every job folder.
steps="puntos|textos|tramos --size 1|tramos --codes=|superficies --manzana-duplicada --calle-cero --portal-cero|atributos A CALLES"

# One after the other, the plain programs; the table they should give.
cd "$tmp/seq"
: >"$tmp/expected"
IFS='|'
for step in $steps; do
    unset IFS
    # shellcheck disable=SC2086  # a step is a command line: split into words
    set -- $step
    printf 'carpeta\testado\tregistro\tproblemas\n' >>"$tmp/expected"
    for j in $jobs; do
        st=0
        "$@" -C "$j" >/dev/null 2>&1 || st=$?
        case $1 in
            puntos) log=P.err ;; textos) log=X.err ;; tramos) log=T.err ;; superficies) log=S.err ;; *) log=- ;;
        esac
        n=-
        [ "$log" = - ] || n=$(LC_ALL=C awk '!/^Transformando el fichero\.\. / && !/^\*\*\*\*\* FICHERO / && NF' "$j/$log" | wc -l)
        printf '%s\t%s\t%s\t%s\n' "$j" "$st" "$log" "$n" >>"$tmp/expected"
    done
    IFS='|'
done
unset IFS

cd "$tmp/par"
: >"$tmp/got"
IFS='|'
for step in $steps; do
    unset IFS
    # shellcheck disable=SC2086
    sh "$lotes" -j 8 $step -- $jobs >>"$tmp/got" || { echo "lotes.sh failed on: $step"; cat "$tmp/got"; exit 1; }
    IFS='|'
done
unset IFS

status=0
if ! diff -rq "$tmp/seq" "$tmp/par"; then
    echo "files of the parallel runs differ from the sequential runs"
    status=1
fi
if ! diff "$tmp/expected" "$tmp/got"; then
    echo "the table of the parallel runs differs from the sequential runs"
    status=1
fi
# Every run went through, and the logs held something to count.
if awk -F '\t' '$1 != "carpeta" && ($2 != 0 || $4 == "")' "$tmp/got" | grep -q .; then
    echo "a run did not go through:"
    cat "$tmp/got"
    status=1
fi
[ $status -ne 0 ] || printf '%s\n' "$(grep -c . "$tmp/got") table lines, every file identical"
exit $status
