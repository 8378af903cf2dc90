#!/bin/sh
# Runs the installed programs (the ones on PATH) over a copy of the bundled
# sample job and checks what they write: the four exports byte for byte as the
# bundled P, X, T.1 and S; the street fill, the label loader; then the import
# of T.1, P and X back into element files and their export again, byte for
# byte as before.
# usage: tools/installed_check.sh
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$top/samples/job/." "$work/"
cd "$work"
status=0
fail() { echo "FAIL: $*" >&2; status=1; }
run() {
    printf '%s: ' "$*"
    if "$@" >run.out 2>&1; then echo ok; else echo "exit status $?"; cat run.out; status=1; fi
}
for p in puntos textos tramos superficies atributos QUIRAN PonRotulos; do
    printf '%s -> %s\n' "$p" "$(command -v "$p" || echo 'not found')"
done

run puntos
run textos
run tramos
run superficies TREN --manzana-duplicada --calle-cero --portal-cero
for f in P X T.1 S; do
    cmp "$f" "$top/samples/job/$f" || fail "$f differs from samples/job/$f"
done
run atributos A CALLES
[ "$(wc -c <A)" -gt 80 ] || fail "atributos left A without records"
run PonRotulos SVK1200S.bin '1452??' . PARCELAS ROTULO

# The import: element files from the exchange files, then exported again.
mkdir imp
cp TREN CATASTRO.TAB CATDBS.DBF PARCELAS.DBF QUIRAN.TAB T.1 P X imp/
for f in T.1 P X; do run QUIRAN -C imp "$f" --table PARCELAS --yes; done
for f in ./*.bin; do
    s=$(basename "$f" .bin)
    cat "imp/$s.T" "imp/$s.P" "imp/$s.X" >"imp/$s.bin"
done
run tramos -C imp
run puntos -C imp
run textos -C imp
for f in T.1 P X; do
    cmp "imp/$f" "$f" || fail "$f exported again from the imported sheets differs"
done
[ $status -eq 0 ] && echo "the installed programs ran the sample job"
exit $status
