#!/bin/bash
# Fault cases over the built programs, on copies of the sample job: a file-size
# limit (a full disk), outputs that are links and names that leave their
# folder. Every case checks that no output is cut: each file is as it was
# before the run or as a whole run writes it (kill_test.sh kills runs).
# usage: fault_test.sh SOURCE_DIR BIN_DIR
set -u
src=$(cd "$1" && pwd) bin=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0 tried=0 survived=0

fresh() {  # a copy of the sample job with every output written once
    rm -rf "$work/j"
    cp -r "$src/samples/job" "$work/j"
    (cd "$work/j" && for c in "puntos TREN" "textos TREN" "tramos TREN" "superficies TREN" "atributos A CALLES"; do
        "$bin"/$c -q >/dev/null 2>&1
    done)
}
leftovers() { (cd "$work/j" && find . -name '*.~*' | head -1); }
verdict() {  # name ok
    tried=$((tried + 1))
    if [ "$2" = ok ]; then survived=$((survived + 1)); else echo "FAIL: $1: $2"; fail=1; fi
}

# --- a file-size limit of 1 KiB: exit 1 with the reason; every file over the
# limit as it was (logs and markers under it may be written whole); no file
# cut at the limit, no temporary left
limit_cases=(
    "puntos TREN -q"
    "textos TREN -q"
    "tramos TREN -q"
    "superficies TREN -q"
    "atributos A CALLES -q"
    "QUIRAN S --table PARCELAS --yes -q"
    "QUIRAN T.1 --table PARCELAS --yes -q"
    "PonRotulos SVK1200S.bin 1452?? . PARCELAS ROTULO"
)
big() { (cd "$work/j" && find . -type f -size +1024c ! -name '*.DBF' -print0 | sort -z | xargs -0 sha256sum); }
for c in "${limit_cases[@]}"; do
    fresh
    big >"$work/before"
    out=$(cd "$work/j" && ulimit -f 1 && "$bin"/$c 2>&1)
    status=$?
    big >"$work/after"
    why=ok
    [ $status -eq 1 ] || why="exit $status"
    [ "$why" = ok ] && ! printf '%s' "$out" | grep -q "File too large" && why="no reason in: $out"
    [ "$why" = ok ] && ! cmp -s "$work/before" "$work/after" && why="files changed: $(diff "$work/before" "$work/after" | head -4)"
    [ "$why" = ok ] && [ -n "$(cd "$work/j" && find . -type f -size 1024c ! -name '*.DBF')" ] && why="a file cut at the limit"
    [ "$why" = ok ] && [ -n "$(leftovers)" ] && why="temporary left: $(leftovers)"
    verdict "ulimit -f: $c" "$why"
done

# --- a full filesystem (root only, where tmpfs can be mounted): the job on a
# tmpfs with no free page. Exit 1 with the reason; every output as it was or
# as a whole run on a roomy disk writes it (the import's element files, which
# carry the time of the run, by size); the log says what the run did.
# PonRotulos writes inside its table and needs no room.
sums() { (cd "$1" && find . -type f ! -name '*.DBF' ! -name '*.err' ! -name '*.ERR' -print0 | sort -z | xargs -0 sha256sum); }
mnt=$work/mnt
mkdir -p "$mnt"
if [ "$(id -u)" = 0 ] && mount -t tmpfs -o size=1m tmpfs "$mnt" 2>/dev/null; then
    umount "$mnt"
    trap 'umount "$mnt" 2>/dev/null; rm -rf "$work"' EXIT
    for c in "${limit_cases[@]}"; do
        case $c in PonRotulos*) continue ;; esac
        fresh
        rm -rf "$work/n" && cp -a "$work/j" "$work/n"
        (cd "$work/n" && "$bin"/$c >/dev/null 2>&1)
        sums "$work/n" >"$work/new"
        (cd "$work/n" && find . -type f -printf '%s %p\n') >"$work/newsizes"
        sums "$work/j" >"$work/old"
        mount -t tmpfs -o size=16m tmpfs "$mnt"
        cp -a "$work/j/." "$mnt/"
        mount -o remount,size="$(df -k --output=used "$mnt" | tail -1 | tr -d ' ')k" "$mnt"
        out=$(cd "$mnt" && "$bin"/$c 2>&1)
        status=$?
        why=ok
        [ $status -eq 1 ] || why="exit $status"
        [ "$why" = ok ] && ! printf '%s' "$out" | grep -q "No space left on device" && why="no reason in: $out"
        if [ "$why" = ok ]; then
            while read -r sum file; do
                grep -qF "$sum  $file" "$work/old" || grep -qF "$sum  $file" "$work/new" || {
                    case $c in QUIRAN*) case $file in *.[STPX])
                        grep -qxF "$(stat -c %s "$mnt/$file") $file" "$work/newsizes" && continue ;; esac ;; esac
                    why="$file is neither old nor new"; break; }
            done < <(sums "$mnt")
        fi
        [ "$why" = ok ] && [ -n "$(cd "$mnt" && find . -name '*.~*' | head -1)" ] && why="temporary left"
        umount "$mnt"
        verdict "full disk: $c" "$why"
    done
fi

# --- outputs that are links are replaced as names, never written through
link_cases=("puntos TREN:P" "puntos TREN:P.err" "superficies TREN:S" "tramos TREN:T.1" "tramos TREN:A"
            "atributos A CALLES:A" "QUIRAN S --table PARCELAS --yes:QUIRAN.ERR")
for c in "${link_cases[@]}"; do
    cmd=${c%%:*} name=${c##*:}
    fresh
    echo kept >"$work/outside"
    (cd "$work/j" && cp "$name" "$work/copy" 2>/dev/null; rm -f "$name"; cp "$work/copy" "$work/target" 2>/dev/null || : >"$work/target"
     ln -s "$work/target" "$name")
    cp "$work/target" "$work/target.before"
    (cd "$work/j" && "$bin"/$cmd -q >/dev/null 2>&1)
    why=ok
    cmp -s "$work/target" "$work/target.before" || why="written through the link"
    [ -L "$work/j/$name" ] && why="still a link"
    verdict "link: $cmd ($name)" "$why"
done

# --- names from data or typed that leave their folder are refused
fresh
(cd "$work/j" && head -1 TREN >T2 && printf '/00../zz\r\n' >>T2)
out=$(cd "$work/j" && "$bin/puntos" -q T2 2>&1); status=$?
why=ok; [ $status -eq 1 ] && printf '%s' "$out" | grep -q "no valido" || why="exit $status: $out"
[ -e "$work/zz.P" ] && why="file made outside the job"
verdict "sheet name ../zz" "$why"
for t in ../PARCELAS /tmp/PARCELAS; do
    out=$(cd "$work/j" && "$bin/QUIRAN" S --table "$t" --yes -q 2>&1); status=$?
    why=ok; [ $status -eq 1 ] && printf '%s' "$out" | grep -q "no valido" || why="exit $status: $out"
    verdict "table name $t" "$why"
done

echo "fault cases: $tried tried, $survived survived"
exit $fail
