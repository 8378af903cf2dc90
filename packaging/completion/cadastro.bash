# bash completion for the cadastro programs: puntos textos tramos superficies
# atributos QUIRAN PonRotulos. Installed once and linked under each name, so
# that bash-completion loads it for whichever program is completed first.
# Options are read from the program's own --help, so they follow the program.
# shellcheck disable=SC2207  # compgen's words, one candidate each

# Options of program $1, from its --help, into $_cadastro_opts (kept per
# program for the session, so --help runs once).
_cadastro_options() {
    local prog=$1 key=_cadastro_opts_${1//[^A-Za-z0-9]/_}
    if [[ -z ${!key+set} ]]; then
        local text
        text=$(LC_ALL=C.UTF-8 "$prog" --help 2>/dev/null)
        printf -v "$key" '%s' "$(grep -oE -- '(^|[^A-Za-z0-9-])--?[A-Za-z][A-Za-z0-9-]*' <<<"$text" |
            sed -E 's/^[^-]+//' | grep -vE '^-[A-Za-z][A-Za-z0-9]' | sort -u | tr '\n' ' ')"
    fi
    _cadastro_opts=${!key}
}

# Files (or, with -d, folders) matching $cur, relative names taken in folder
# $2 (the folder of -C); names quoted by readline.
_cadastro_files() {
    local IFS=$'\n' what=-f
    [[ ${1:-} == -d ]] && what=-d
    compopt -o filenames 2>/dev/null
    COMPREPLY+=($(cd -- "${2:-.}" 2>/dev/null && compgen "$what" -- "$cur"))
}

# dBase table names (without .DBF) in folder $1.
_cadastro_tables() {
    local dir=${1:-.} f IFS=$'\n'
    for f in "$dir"/*.[dD][bB][fF]; do
        [[ -e $f ]] || continue
        f=${f##*/}
        f=${f%.*}
        [[ $f == "$cur"* && $f != CATDBS ]] && COMPREPLY+=("$f")
    done
}

_cadastro() {
    local cur prev prog=$1 i dir=. db=
    COMPREPLY=()
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    # Relative names are taken after -C, as the program takes them.
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            -C) dir=${COMP_WORDS[i + 1]} ;;
            --db) db=${COMP_WORDS[i + 1]} ;;
        esac
    done

    if [[ ${prog##*/} == PonRotulos ]]; then
        case $COMP_CWORD in
            1) _cadastro_files ;;
            3) _cadastro_files -d ;;
            4) _cadastro_tables "${COMP_WORDS[3]}" ;;
        esac
        return 0
    fi

    case $prev in
        -C) _cadastro_files -d; return 0 ;;
        --db) _cadastro_files -d "$dir"; return 0 ;;
        --refs) _cadastro_files -f "$dir"; return 0 ;;
        --size) return 0 ;;
        --record-length) COMPREPLY=($(compgen -W '80 81' -- "$cur")); return 0 ;;
        --table)
            [[ $db == /* ]] || db=$dir/${db:-.}
            _cadastro_tables "$db"
            return 0 ;;
        --codes)
            # A comma-separated list: complete the entry after the last comma.
            local head='' last=$cur
            [[ $cur == *,* ]] && head=${cur%,*}, && last=${cur##*,}
            local codes='030102 030202 030302 032301 033301 060102 060104 060202
                         060204 060402 060404 060109 061104 161101 160201 160202'
            COMPREPLY=($(compgen -P "$head" -W "$codes" -- "$last"))
            compopt -o nospace 2>/dev/null
            return 0 ;;
    esac
    if [[ $cur == -* ]]; then
        _cadastro_options "$prog"
        COMPREPLY=($(compgen -W "$_cadastro_opts" -- "$cur"))
        return 0
    fi
    _cadastro_files -f "$dir"
    return 0
}

complete -F _cadastro puntos textos tramos superficies atributos QUIRAN PonRotulos
