# Shared by the Ardour checks (sourced): Ardour 7's headless Lua session tool
# in a scratch home of its own, so that Ardour's configuration and plug-in
# caches never touch the user's.

# Ends the check as skipped (77) where Ardour is not installed.
ardour_require() {
    if ! command -v ardour7-lua > /dev/null; then
        echo "skipped: ardour7-lua is not installed (Debian package ardour; scripts/install-dependencies.sh installs it)"
        exit 77
    fi
}

# A scratch folder, $scratch, removed when the check ends, with $HOME in it.
ardour_scratch() {
    scratch="$(mktemp -d "${TMPDIR:-/tmp}/embrax-$1-XXXXXX")"
    trap 'rm -rf "$scratch"' EXIT
    export HOME="$scratch/home"
    mkdir -p "$HOME"
}

# Runs the Lua script on a fresh sessions folder, its output in
# $scratch/output.txt and its ok/FAIL lines shown. Ardour 7.3 itself now and
# then crashes while it tears a session down: a run that Ardour ended with a
# signal is tried again, up to three times. Returns the status of the first
# run that ended by itself; 1 (with Ardour's output) when every run crashed.
ardour_run() {
    local status
    for attempt in 1 2 3; do
        rm -rf "$scratch/sessions"
        ardour7-lua "$1" "$scratch/sessions" > "$scratch/output.txt" 2>&1
        status=$?
        grep -E '^(ok|FAIL|all checks|Error)' "$scratch/output.txt"
        [ "$status" -lt 128 ] && return "$status"
        echo "Ardour ended with signal $((status - 128)) (attempt $attempt); trying again"
    done

    echo "error: Ardour crashed on every attempt" >&2
    cat "$scratch/output.txt" >&2
    exit 1
}

# Whether the run that ended by itself passed every check (a script error
# ends the tool without a failing status).
ardour_passed() {
    [ "$1" -eq 0 ] && grep -q '^all checks passed' "$scratch/output.txt"
}
