# Sourced by the benches. refresh_rate X Y prints the refresh rate of the
# monitor holding the root point X,Y, as the RandR current mode gives it
# (xrandr --current), and where it came from:
#   "59.95 Hz from xrandr: output DP-1, mode 1920x1080"
#   "60 Hz assumed: output screen, mode 1920x1080 gives 0.00 Hz"
# Xvfb's one output has a mode without a usable rate (0.00); then, or when no
# output holds the point, 60 Hz is assumed, the rate a program pacing its paints
# to the display would most likely meet.
refresh_rate() {
    xrandr --current 2>/dev/null | awk -v px="$1" -v py="$2" '
        # "NAME connected [primary] WxH+X+Y ...": the output and its place.
        $2 == "connected" {
            output = ""
            for (i = 3; i <= NF; i++)
                if (split($i, g, /[x+]/) == 4 && g[1] ~ /^[0-9]+$/) {
                    if (px >= g[3] && px < g[3] + g[1] && py >= g[4] && py < g[4] + g[2])
                        output = $1
                    break
                }
            next
        }
        /^[^ ]/ { output = ""; next }
        # A mode line: "   WxH   RATE[*][+] RATE ..."; "*" marks the current rate.
        output != "" && found == "" {
            for (i = 2; i <= NF; i++)
                if ($i ~ /\*/) {
                    rate = $i; gsub(/[*+]/, "", rate)
                    found = output; mode = $1
                }
        }
        END {
            if (found == "")
                print "60 Hz assumed: no output of the server holds the point " px "," py
            else if (rate + 0 <= 0)
                printf "60 Hz assumed: output %s, mode %s gives %s Hz\n", found, mode, rate
            else
                printf "%s Hz from xrandr: output %s, mode %s\n", rate, found, mode
        }'
}
