# shellcheck shell=bash
# The command line of the bench scripts that run themselves a second time inside
# a server or desktop of their own (latency.sh, peers.sh, wayland.sh). Source
# this file, set each option's default, then call args_parse.
#
#   args_parse "NAME..." "$@"
#                 takes --NAME VALUE, for each NAME, into the variable of that
#                 name with dashes made underscores (--timeout-ms: timeout_ms);
#                 --inner sets inner=1; -h or --help, an unknown option, or one
#                 without its value prints the usage and exits 2
#   usage         prints the script's opening comment, from its second line to
#                 the first that is no comment, and exits 2
#   args_forward  sets the array forwarded: --inner, then each option of
#                 args_parse's that has a value, for the script's second run
#   args_counts NAME...
#                 exits 2 unless each option is a whole number above 0
#   args_size NAME...
#                 exits 2 unless each option is WxH
#   args_folder NAME
#                 makes the folder's path absolute; exits 1 when there is none
#   args_made_folder NAME
#                 makes the folder, when one is given, and its path absolute

args_script=${0##*/}
args_names=

usage() {
    awk 'NR == 1 { next } !/^#/ { exit } { print }' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

args_parse() {
    args_names=$1
    shift
    local name known
    while [ $# -gt 0 ]; do
        case $1 in
        --inner) inner=1; shift ;;
        -h | --help) usage ;;
        *)
            name=${1#--} known=
            if [ "$name" != "$1" ]; then
                for known in $args_names; do [ "$known" = "$name" ] && break; known=; done
            fi
            [ -n "$known" ] || { echo "$args_script: unknown option '$1'" >&2; usage; }
            [ $# -ge 2 ] || usage
            printf -v "${name//-/_}" '%s' "$2"
            shift 2
            ;;
        esac
    done
}

args_forward() {
    forwarded=(--inner)
    local name variable
    for name in $args_names; do
        variable=${name//-/_}
        [ -n "${!variable}" ] && forwarded+=("--$name" "${!variable}")
    done
}

args_counts() {
    local name variable
    for name in "$@"; do
        variable=${name//-/_}
        case ${!variable} in '' | *[!0-9]* | 0)
            echo "$args_script: --$name takes a whole number above 0" >&2
            exit 2 ;;
        esac
    done
}

args_size() {
    local name variable
    for name in "$@"; do
        variable=${name//-/_}
        case ${!variable} in [0-9]*x[0-9]*) ;; *) echo "$args_script: --$name takes WxH" >&2; exit 2 ;; esac
    done
}

args_folder() {
    local variable=${1//-/_} path
    path=$(cd "${!variable}" 2>/dev/null && pwd) || { echo "$args_script: no $1 folder" >&2; exit 1; }
    printf -v "$variable" '%s' "$path"
}

args_made_folder() {
    local variable=${1//-/_} path
    [ -n "${!variable}" ] || return 0
    mkdir -p "${!variable}" && path=$(cd "${!variable}" && pwd) || exit 1
    printf -v "$variable" '%s' "$path"
}
