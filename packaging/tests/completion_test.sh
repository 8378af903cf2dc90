#!/bin/bash
# Completes command lines with the bash completion of the suite, in the sample
# job, and compares the candidates with the expected ones.
# usage: completion_test.sh BIN_DIR COMPLETION_FILE SAMPLE_JOB
set -u
bin=$(cd "$1" && pwd) || exit 1
export PATH="$bin:$PATH"
# shellcheck source=/dev/null
. "$2"
cd "$(dirname "$3")" || exit 1
job=$(basename "$3")
compopt() { :; }  # only valid while readline completes

fails=0
# line (the word to complete last; a trailing blank completes an empty word) | expected candidates
while IFS='|' read -r line want; do
    [[ -z $line ]] && continue
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *' ' ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _cadastro "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
    got=${got% }
    if [[ $got != "$want" ]]; then
        printf 'FAIL  %-40s got [%s] want [%s]\n' "$line" "$got" "$want"
        fails=$((fails + 1))
    fi
done <<EOF2
tramos --si|--size
tramos --c|--codes
superficies --manzana|--manzana-duplicada
superficies --ref|--ref-catastral --refs
QUIRAN --re|--record-length
QUIRAN --record-length |80 81
tramos --codes 0301|030102
tramos --codes 030102,0302|030102,030202
tramos --codes 16|160201 160202 161101
tramos --size |
puntos -C $job T|T.1 TREN
puntos -C $job SVK1200N|SVK1200N.bin
superficies -C $job --refs REF|REFCAT.TXT
QUIRAN -C $job --table P|PARCELAS
QUIRAN --db $job --table P|PARCELAS
PonRotulos $job/SVK1200N|$job/SVK1200N.bin
PonRotulos x 1 $job P|PARCELAS
EOF2
exit $((fails > 0))
