# Sourced by every stand-in of the board's scripts and programs. They run only inside a
# board root and record each call, one line per call, in the root's call log: the program's
# name and its arguments separated by tabs, with backslash, tab and newline inside an
# argument written as \\, \t and \n, so that every argument can be read back unchanged.
root=${CORVANTA_ROOT:?stand-ins run only inside a board root}
calls="$root/var/log/calls.log"

standin_log() {
    mkdir -p "$root/var/log"
    awk 'BEGIN {
        out = ARGV[1]
        line = ARGV[2]
        for (i = 3; i < ARGC; i++) {
            a = ""
            for (j = 1; j <= length(ARGV[i]); j++) {
                c = substr(ARGV[i], j, 1)
                if (c == "\\") c = "\\\\"
                else if (c == "\t") c = "\\t"
                else if (c == "\n") c = "\\n"
                a = a c
            }
            line = line "\t" a
        }
        print line >> out
        exit 0
    }' "$calls" "$@"
}

# The directory of a configuration set from its name; only the board's set names pass.
standin_set_dir() {
    case "$1" in
        syscfg|syscfg_bak|syscfg_1|syscfg_2|syscfg_3|syscfg_upload) echo "$root/media/mmcp3/$1" ;;
        syscfg_usb_1|syscfg_usb_2|syscfg_usb_3) echo "$root/media/usb/$1" ;;
        *) echo "not a configuration set: $1" >&2; return 1 ;;
    esac
}
