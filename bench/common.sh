# Sourced by the benchmark scripts: the check of the built programs and the median wall time
# of a command.

# need_programs PROGRAM...: ends the script with a message when a program is not built.
need_programs() {
    for tool in "$@"; do
        if [ ! -x "$tool" ]; then
            echo "$(basename "$0"): $tool is missing; build first (cmake --build $BUILD)" >&2
            exit 1
        fi
    done
}

# median_ms RUNS COMMAND...: runs the command RUNS times, prints the median in milliseconds; a
# failing run ends the script with its command line.

now_ns() { date +%s%N; }

median_ms() {
    n=$1
    shift
    times=""
    i=0
    while [ "$i" -lt "$n" ]; do
        start=$(now_ns)
        "$@" >/dev/null 2>&1 || { echo "$(basename "$0"): failed: $*" >&2; exit 1; }
        end=$(now_ns)
        times="$times $(( (end - start) / 1000000 ))"
        i=$((i + 1))
    done
    printf '%s\n' $times | sort -n | sed -n "$(( (n + 1) / 2 ))p"
}
