# Bash completion for the contestlog programs.
#
# Each program takes the name of its input without the extension: logdump,
# qsl, logadif and logcab read NAME.bin, logpack, logadif -l and logcab -l
# read NAME.res, qslsheet and qslsort read NAME.qsl. A word is completed to the names
# whose file is in the current folder (or in the folder the word begins
# with, and to the folders on the way there), a word that begins with '-'
# to the options. A file from a DOS disk (CONTEST.BIN) is offered whole:
# logdump, logpack, logadif, logcab, qslsheet and qslsort read a name that ends in
# their input's extension, in any case, as that file when NAME.bin (.res,
# .qsl) is not there. The value of qslsheet's --sheet is completed to the
# names of the sheets that qslsheet --list-sheets lists (the built-in ones
# and those of the label templates), in any case; that of --templates to
# folders.

# _contestlog_sheets PROGRAM WORD: the sheets whose name begins with WORD.
_contestlog_sheets()
{
    local word=${2//\\/} name
    word=${word#[\"\']}
    while IFS= read -r name; do
        if [[ ${name,,} == "${word,,}"* ]]; then
            COMPREPLY+=("$name")
        fi
    done < <("$1" --list-sheets 2> /dev/null | sed 's/  .*//')
}

_contestlog_names()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local ext
    case ${1##*/} in
        logpack) ext=res ;;
        qslsheet | qslsort) ext=qsl ;;
        logadif | logcab)
            ext=bin
            local word
            for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
                [[ $word == -l || $word == --listing ]] && ext=res
            done
            ;;
        *) ext=bin ;;
    esac

    COMPREPLY=()
    if [[ ${1##*/} == qslsheet ]]; then
        local prev=${COMP_WORDS[COMP_CWORD-1]}
        # --sheet=WORD comes as "--sheet" "=" "WORD".
        [[ $prev == = && $COMP_CWORD -ge 2 ]] && prev=${COMP_WORDS[COMP_CWORD-2]}
        case $prev in
            --sheet)
                [[ $cur == = ]] && cur=
                _contestlog_sheets "$1" "$cur"
                return 0
                ;;
            --templates)
                mapfile -t COMPREPLY < <(compgen -d -- "$cur")
                return 0
                ;;
        esac
    fi
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W '--help --version' -- "$cur")
        return
    fi
    local file
    while IFS= read -r file; do
        [[ -f $file ]] && COMPREPLY+=("${file%."$ext"}")
    done < <(compgen -G "$cur*.$ext")
    # qsl cuts any ending, so CONTEST.BIN is the same name to it as CONTEST.
    while IFS= read -r file; do
        [[ -f $file ]] && COMPREPLY+=("$file")
    done < <(compgen -G "$cur*.${ext^^}")
    while IFS= read -r file; do
        COMPREPLY+=("$file")
    done < <(compgen -d -- "$cur")
} &&
    complete -o filenames -F _contestlog_names logdump logpack qsl logadif logcab qslsheet qslsort
