#!/usr/bin/env bash
# tolvmark_render over damaged WAV files and bad arguments, as a careless user would run it. What it
# cannot render as asked (its own input as the output, under any name; a header announcing more audio
# than the file holds; a channel count or a sample rate the plug-in does not take; an unknown program)
# must be refused: a non-zero exit status (not a signal), exactly one line on standard error, every
# input file's bytes unchanged and an earlier output file left as it was. What it can render, it renders: the programs by index
# or by name, and the plug-in's layouts (mono, stereo, 5.1, 7.1.2) with as many channels out.
#
# The damaged files are written here, with printf: a plain PCM header and as many frames of noise as
# the case asks.
#
# Usage: check_render.sh <tolvmark_render> <Tolv_mark.vst3> <dry.wav>
set -euo pipefail
render="$(realpath "$1")"
plugin="$(realpath "$2")"
dry="$(realpath "$3")"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/out"
failures=0

fail() {
    echo "FAIL [$1]: $2" >&2
    failures=$((failures + 1))
}

# shellcheck disable=SC2059 # the format is the bytes, written as \x escapes
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"; }
le32() {
    le16 $(($1 & 65535))
    le16 $((($1 >> 16) & 65535))
}

# wav FILE CHANNELS RATE BITS FRAMES_THE_HEADER_ANNOUNCES FRAMES_PRESENT [SIZE_OF_A_LIST_CHUNK_CUT_OFF]
wav() {
    local file="$1" channels="$2" rate="$3" bits="$4" announced="$5" present="$6" missing="${7:-0}"
    local align=$((channels * bits / 8))
    local bytes=$((announced * align))
    {
        printf RIFF
        le32 $((36 + bytes + (missing > 0 ? 8 + missing : 0)))
        printf 'WAVEfmt '
        le32 16
        le16 1
        le16 "$channels"
        le32 "$rate"
        le32 $((rate * align))
        le16 "$align"
        le16 "$bits"
        printf data
        le32 "$bytes"
        head -c $((present * align)) /dev/urandom
        if [[ $missing -gt 0 ]]; then # the chunk's header, and none of what it announces
            printf LIST
            le32 "$missing"
        fi
    } >"$work/in/$file"
}

cp "$dry" "$work/in/dry.wav"
ln -s dry.wav "$work/in/dry-symlink.wav"
ln "$work/in/dry.wav" "$work/in/dry-hardlink.wav"
wav header-4gb.wav 1 44100 16 2147483647 4410 # 16-bit mono, 4 GB announced
wav truncated.wav 2 44100 16 441000 4410      # 10 s announced, 0.1 s present
wav short-by-a-frame.wav 2 44100 16 4410 4409
wav channels-32.wav 32 44100 16 4410 4410
wav channels-3.wav 3 44100 16 4410 4410
wav rate-1hz.wav 1 1 16 4 4
wav rate-20mhz.wav 1 20000000 16 4410 4410
wav mono.wav 1 8000 16 800 800
wav surround-5.1.wav 6 8000 16 800 800
wav surround-7.1.2.wav 10 8000 16 800 800
wav last-chunk-cut.wav 1 8000 16 800 800 40 # the audio whole, the chunk after it cut off
cp -a "$work/in" "$work/original"
head -c 1000 /dev/urandom >"$work/earlier-wet.wav"

# run ARGUMENTS... [--limit-file-size-to KIB]: the tool's arguments, and the file size limit to run it
# under (last).
run() {
    local limit=unlimited
    if [[ $# -ge 2 && "${*: -2:1}" == --limit-file-size-to ]]; then
        limit="${*: -1}"
        set -- "${@:1:$#-2}"
    fi
    status=0
    (cd "$work" && trap '' XFSZ && ulimit -f "$limit" &&
        timeout 120 "$render" --plugin "$plugin" "$@" >"$work/stdout" 2>"$work/stderr") || status=$?
}

# refused NAME WHY ARGUMENTS...: WHY is a pattern (grep -E -i) of what the line must say, so that a
# refusal for another reason (say, a plug-in that does not load) does not pass.
refused() {
    local name="$1" why="$2"
    shift 2
    local before=$failures
    cp "$work/earlier-wet.wav" "$work/out/wet.wav" # an earlier render, which a refusal must leave alone
    run "$@"
    if [[ $status -eq 0 || $status -ge 124 ]]; then
        fail "$name" "exit status $status"
    fi
    if [[ "$(wc -l <"$work/stderr")" -ne 1 ]] || ! grep -q -E -i "^tolvmark_render: .*($why)" "$work/stderr"; then
        fail "$name" "standard error is not one line saying '$why': $(head -c 600 "$work/stderr")"
    fi
    if ! diff -r "$work/original" "$work/in" >/dev/null; then
        fail "$name" "an input file changed"
        rm -rf "$work/in" && cp -a "$work/original" "$work/in"
    fi
    if [[ "$(ls -A "$work/out")" != wet.wav ]] || ! cmp -s "$work/out/wet.wav" "$work/earlier-wet.wav"; then
        fail "$name" "the output folder is not as it was: $(ls -A "$work/out")"
    fi
    rm -rf "${work:?}/out/"*
    [[ $failures -eq $before ]] && echo "ok [$name]: $(cat "$work/stderr")"
    return 0
}

# rendered NAME OUTPUT_CHANNELS PROGRAM_NAME ARGUMENTS...
rendered() {
    local name="$1" channels="$2" program="$3"
    shift 3
    local before=$failures
    run "$@" --out out/wet.wav
    if [[ $status -ne 0 ]]; then
        fail "$name" "exit status $status: $(head -c 600 "$work/stderr")"
    elif [[ ! -s "$work/out/wet.wav" ]]; then
        fail "$name" "no output file"
    else
        local fmt written # the channel count, 10 bytes into the fmt chunk
        fmt="$(grep -o -b -a -m 1 'fmt ' "$work/out/wet.wav" | head -n 1 | cut -d: -f1)"
        written="$(od -An -tu2 -j $((fmt + 10)) -N2 "$work/out/wet.wav" | tr -d ' ')"
        [[ "$written" == "$channels" ]] || fail "$name" "$written channels written, not $channels"
        grep -q -F "program \"$program\"" "$work/stdout" || fail "$name" "not program $program: $(cat "$work/stdout")"
    fi
    rm -rf "${work:?}/out/"*
    [[ $failures -eq $before ]] && echo "ok [$name]"
    return 0
}

# The output is the input, under another name each time.
refused same-path "is the input" --in in/dry.wav --out in/dry.wav
refused same-file-other-path "is the input" --in in/dry.wav --out "$work/out/../in/./dry.wav"
refused same-file-symlink "is the input" --in in/dry.wav --out in/dry-symlink.wav
refused same-file-hardlink "is the input" --in in/dry.wav --out in/dry-hardlink.wav

# Files the plug-in cannot render as they are.
while read -r file why; do
    refused "$file" "$why" --in "in/$file.wav" --out out/wet.wav
done <<'EOF'
header-4gb        truncated
truncated         truncated
short-by-a-frame  truncated
channels-32       32 channels
channels-3        3 channels
rate-1hz          sample rate
rate-20mhz        sample rate
EOF

# Programs that do not exist, and arguments that are not the tool's.
for program in -1 10 abc "standard" " 1"; do
    refused "program '$program'" "no program" --in in/mono.wav --out out/wet.wav --program "$program"
done
refused "no program" "needs a value" --in in/mono.wav --out out/wet.wav --program
refused "unknown option" "unknown argument" --in in/mono.wav --out out/wet.wav --programme 1

# A disk that fills up as the last bytes are written: the file size limit (ulimit -f, with SIGXFSZ
# ignored so that the write fails instead) one block short of the whole render's size.
run --in in/mono.wav --out full.wav
whole_size="$(stat -c %s "$work/full.wav")"
rm -f "$work/full.wav"
refused "disk full at the end" "cannot write" --in in/mono.wav --out out/wet.wav \
    --limit-file-size-to $(((whole_size - 1) / 1024))

# What it can render.
rendered "program 9" 2 "Real Hall" --in in/mono.wav --program 9
rendered "program by name" 2 "Drum Room" --in in/mono.wav --program "Drum Room"
rendered "dry sound" 2 Standard --in in/dry.wav
rendered "5.1" 6 Standard --in in/surround-5.1.wav
rendered "7.1.2" 10 Standard --in in/surround-7.1.2.wav
rendered "a chunk after the audio cut off" 2 Standard --in in/last-chunk-cut.wav

if [[ $failures -gt 0 ]]; then
    echo "$failures failures" >&2
    exit 1
fi
echo "every file and argument it cannot render was refused, and the rest rendered"
