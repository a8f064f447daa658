#!/usr/bin/env bash
# The built Standalone started where it can open no display, as over ssh or from a service: with
# DISPLAY unset, and with DISPLAY naming a display that no X server serves. Each time it must stop
# within a few seconds with a non-zero exit status (not a signal), say in exactly one line on standard
# error that it needs a graphical display, and write no settings.
#
# Usage: check_standalone_without_display.sh <Standalone binary>
# Needs no display; any DISPLAY it runs under is ignored.
set -euo pipefail
binary="$1"
[[ -x "$binary" ]] || { echo "no Standalone binary at $binary" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
limit=10
failures=0

fail() {
    echo "FAIL [$1]: $2" >&2
    failures=$((failures + 1))
}

# A display number no X server serves here: neither its socket nor its lock file exists.
unused_display() {
    local n=4711
    while [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]]; do n=$((n + 1)); done
    echo ":$n"
}

# Runs the Standalone in a fresh home with the environment changes given (env's arguments), stopping it
# after $limit seconds at the latest, and checks how it ended.
check() {
    local name="$1"
    shift
    local home="$work/$name"
    mkdir -p "$home"
    local start=$SECONDS status=0
    env "$@" HOME="$home" timeout -s KILL "$limit" "$binary" >"$home/stdout" 2>"$home/stderr" || status=$?
    local elapsed=$((SECONDS - start))
    local before=$failures

    if [[ $status -eq 0 ]]; then
        fail "$name" "exited with status 0"
    elif [[ $status -ge 124 ]]; then
        fail "$name" "ended by a signal or still running after ${limit} s (status $status, ${elapsed} s)"
    fi
    if [[ "$(wc -l <"$home/stderr")" -ne 1 ]] || ! grep -q 'needs a graphical display' "$home/stderr"; then
        fail "$name" "standard error is not one line saying it needs a graphical display: $(head -c 600 "$home/stderr")"
    fi
    if [[ -e "$home/.config/Tolv_mark.settings" ]]; then
        fail "$name" "wrote settings: $(cat "$home/.config/Tolv_mark.settings")"
    fi
    [[ $failures -eq $before ]] && echo "ok [$name]: status $status in ${elapsed} s: $(cat "$home/stderr")"
    return 0
}

# Unset, X11 falls back to display :0; that one must not be served here either.
if [[ -e /tmp/.X11-unix/X0 || -e /tmp/.X0-lock ]]; then
    echo "skipped [DISPLAY unset]: an X server serves display :0 on this machine"
else
    check unset -u DISPLAY
fi
check bogus DISPLAY="$(unused_display)"

if [[ $failures -gt 0 ]]; then
    echo "$failures failures" >&2
    exit 1
fi
echo "the Standalone refused to start without a display, in one line"
