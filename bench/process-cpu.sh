# shellcheck shell=bash
# What the measuring scripts share; source this file.
#
#   our_xvfb      the pid of the Xvfb that tools/xvfb-run-test.sh started for
#                 the caller (a child of one of the caller's ancestors), or nothing
#   cpu_ticks PID utime + stime of a process, in clock ticks (0 without a pid)
#   clock_ticks   clock ticks per second

clock_ticks=$(getconf CLK_TCK)

our_xvfb() {
    local ancestor=$PPID child
    while [ "$ancestor" -gt 1 ]; do
        # shellcheck disable=SC2013 # the file is one line of pids separated by spaces
        for child in $(cat "/proc/$ancestor/task/$ancestor/children" 2>/dev/null); do
            [ "$(cat "/proc/$child/comm" 2>/dev/null)" = Xvfb ] && echo "$child" && return
        done
        ancestor=$(awk '{ print $4 }' "/proc/$ancestor/stat" 2>/dev/null || echo 1)
    done
}

cpu_ticks() {
    [ -n "$1" ] || { echo 0; return; }
    # Fields after the command name, which is in parentheses and may hold spaces.
    sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | awk '{ print $12 + $13 }'
}
