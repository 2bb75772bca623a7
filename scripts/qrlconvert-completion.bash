# Bash completion of qrlconvert's options, their values, and files and folders as inputs.
_qrlconvert()
{
    local current=${COMP_WORDS[COMP_CWORD]} previous=${COMP_WORDS[COMP_CWORD-1]}
    case $previous in
    -o|--output)
        mapfile -t COMPREPLY < <(compgen -d -- "$current"); return ;;
    --json)
        mapfile -t COMPREPLY < <(compgen -f -- "$current"); return ;;
    -f|--formats)
        local done=${current%"${current##*,}"}
        mapfile -t COMPREPLY < <(compgen -P "$done" -W "Q4S XYZ XYZI XYZRGB XYZIRGB LAS PTX" -- "${current##*,}")
        compopt -o nospace; return ;;
    --layout)
        mapfile -t COMPREPLY < <(compgen -W "per-station flat" -- "$current"); return ;;
    --pictures)
        mapfile -t COMPREPLY < <(compgen -W "jpeg png tiff none" -- "$current"); return ;;
    -j|--jobs)
        mapfile -t COMPREPLY < <(compgen -W "1 2 4 8" -- "$current"); return ;;
    esac
    if [[ $current == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "-o --output -f --formats --layout --pictures --no-gps --no-tilt --level
            --support --overwrite --keep-existing -r --recursive -j --jobs --json -n --dry-run --list-inputs --info
            -q --quiet -v --verbose -h --help --version" -- "$current")
        return
    fi
    compopt -o filenames
    mapfile -t COMPREPLY < <(compgen -d -- "$current"; compgen -f -X '!*.@(q4a|Q4A|q4r|q4i|q4s|cal|q4m|txt)' -- "$current")
}
complete -F _qrlconvert qrlconvert
