#!/bin/sh
# Runs one program of the suite over many job folders with GNU parallel, one
# job per folder (the program's -C), on this machine or on several, and prints
# one table: folder, exit status, log, problem lines in the log.
#
# usage: lotes.sh [-j N] [-S SSHLOGIN]... [-o TABLE] PROGRAM [ARG...] -- FOLDER...
#        lotes.sh [-j N] [-S SSHLOGIN]... [-o TABLE] PROGRAM [ARG...] -- - <folders.txt
#
#   -j N         jobs at once on each machine (parallel's --jobs; default: one per core)
#   -S SSHLOGIN  run on that machine too (parallel's --sshlogin; ":" is this machine);
#                the folders and this script must be at the same paths there
#   -o TABLE     write the table to TABLE as well as to standard output
#   -            read the folders, one per line, from standard input
#
# The exit status is 0 when every job's program exited 0, 1 otherwise.
set -eu

# One job: run the program in the folder, count the problem lines of its log.
if [ "${1:-}" = "--uno" ]; then
    shift
    dir=$1 prog=$2
    shift 2
    status=0
    "$prog" -C "$dir" "$@" >/dev/null 2>&1 </dev/null || status=$?
    case $(basename "$prog") in
        puntos) log=P.err ;;
        textos) log=X.err ;;
        tramos) log=T.err ;;
        superficies) log=S.err ;;
        QUIRAN) log=QUIRAN.ERR ;;
        *) log=- ;;
    esac
    problems=-
    if [ "$log" != - ] && [ -f "$dir/$log" ]; then
        # Not problems: the lines that note each sheet read, blank lines, and
        # in QUIRAN.ERR the copies of the header and sheet records.
        if [ "$log" = QUIRAN.ERR ]; then
            problems=$(LC_ALL=C grep -c -a -i 'error' "$dir/$log" || true)
        else
            problems=$(LC_ALL=C grep -c -a -v -e '^Transformando el fichero\.\. ' \
                -e '^\*\*\*\*\* FICHERO \*\*\*\*\*\* ' -e '^[[:space:]]*$' "$dir/$log" || true)
        fi
    fi
    printf '%s\t%s\t%s\t%s\n' "$dir" "$status" "$log" "$problems"
    exit 0
fi

usage() {
    sed -n '5,6p' "$0" | sed 's/^# //' >&2
    exit 2
}
jobs="" table=""
ssh=""
while getopts j:S:o: opt; do
    case $opt in
        j) jobs=$OPTARG ;;
        S) ssh="$ssh --sshlogin $OPTARG" ;;  # (no blanks in a sshlogin)
        o) table=$OPTARG ;;
        *) usage ;;
    esac
done
shift $((OPTIND - 1))
[ $# -ge 2 ] || usage
command -v parallel >/dev/null 2>&1 || { echo "lotes.sh: GNU parallel is not installed (apt-get install parallel)" >&2; exit 2; }

# The program and its arguments, up to "--", stay in "$@"; the folders after
# it (or on standard input, for "-") go to a file, one per line.
prog=$1
shift
folders=$(mktemp)
out=$(mktemp)
trap 'rm -f "$folders" "$out"' EXIT
i=0 before=1
for a; do
    [ $i -eq 0 ] && set --
    i=$((i + 1))
    if [ $before = 1 ]; then
        if [ "$a" = "--" ]; then before=0; else set -- "$@" "$a"; fi
    elif [ "$a" = "-" ]; then
        cat >>"$folders"
    else
        printf '%s\n' "$a" >>"$folders"
    fi
done
[ $before = 0 ] || usage
script=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")

# -q: parallel quotes every word of the command, so paths and arguments with
# blanks reach the program as they are. With -S the jobs run in this same
# folder on every machine, so relative folder names hold there too.
# shellcheck disable=SC2086
parallel --will-cite --quote --keep-order ${jobs:+--jobs "$jobs"} $ssh ${ssh:+--workdir "$(pwd)"} \
    sh "$script" --uno {} "$prog" "$@" <"$folders" >"$out"

{
    printf 'carpeta\testado\tregistro\tproblemas\n'
    cat "$out"
} | if [ -n "$table" ]; then tee "$table"; else cat; fi
# Every job exited 0?
! cut -f2 "$out" | grep -qv '^0$'
