#!/bin/sh
# samples/demo.sh over built programs: per program the summary it prints
# (records written, problem lines, where to look), the parcel table with its
# field names, the round trip, and no raw exchange records.
# usage: demo_test.sh SOURCE_DIR BIN_DIR
set -eu
src=$1 bin=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
DEMO_OUT=$work/demo sh "$src/samples/demo.sh" --bin "$bin" >"$work/out.txt" 2>&1 || { cat "$work/out.txt"; exit 1; }
fail=0
for want in \
    '$ puntos TREN' 'puntos: P: 79 registros' 'puntos: P.err: 3 líneas con problemas' "  see $work/demo/P.err, for instance:" \
    'textos: X: 22 registros' 'tramos: T.1: 429 registros' 'tramos: A: 17 líneas' 'atributos: A: 17 registros' \
    'superficies: S: 113 registros' '    Error la parcela 1032202 no esta en el fichero alfanumérico' \
    '    REGISTRO | MANZANA | PARCELA | EJE_VIA | NPOLICIA | DUPLICADO | RUSTICA | ROTULO' \
    '  PARCELAS.DBF: 72 records; the first 3:' 'QUIRAN: QUIRAN.ERR: sin problemas' '  4 sheets imported; Tiempo empleado  00:00' \
    '  T.1: the same' '  P: the same' '  X: the same'; do
    grep -qxF -- "$want" "$work/out.txt" || { echo "missing: $want"; fail=1; }
done
# No raw 80-column records: no line starts with a header record's kind letter and modalidad.
if grep -qE '^[PXTS]U' "$work/out.txt"; then echo "raw records in the output"; fail=1; fi
[ $fail -eq 0 ] || { cat "$work/out.txt"; exit 1; }
echo ok
