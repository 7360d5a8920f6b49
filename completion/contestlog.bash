# Bash completion for the contestlog programs.
#
# Each program takes the name of its input without the extension: logdump,
# qsl and logadif read NAME.bin, logpack reads NAME.res, qslsheet reads
# NAME.qsl. A word is completed to the names whose file is in the current
# folder (or in the folder the word begins with, and to the folders on the
# way there), a word that begins with '-' to the options.

_contestlog_names()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local ext
    case ${1##*/} in
        logpack) ext=res ;;
        qslsheet) ext=qsl ;;
        *) ext=bin ;;
    esac

    COMPREPLY=()
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W '--help --version' -- "$cur")
        return
    fi
    local file
    while IFS= read -r file; do
        [[ -f $file ]] && COMPREPLY+=("${file%."$ext"}")
    done < <(compgen -G "$cur*.$ext")
    while IFS= read -r file; do
        COMPREPLY+=("$file")
    done < <(compgen -d -- "$cur")
} &&
    complete -o filenames -F _contestlog_names logdump logpack qsl logadif qslsheet
