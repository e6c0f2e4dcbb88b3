#!/usr/bin/env bash
# Writes the new-order alert, assets/sounds/spn.mp3: three rising bell-like notes (C6, E6, G6),
# each a sine with a quieter octave partial and a fast strike, decaying over about a second.
# Developer tool only (the mp3 is committed): needs sox with mp3 support, on Debian the
# packages sox and libsox-fmt-mp3.
set -euo pipefail
cd "$(dirname "$0")/.."

out=assets/sounds/spn.mp3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rate=44100
# note <file> <frequency Hz> <start s>
note() {
  local octave
  octave=$(awk -v f="$2" 'BEGIN { printf "%.2f", f * 2 }')
  sox -n -r "$rate" -c 2 "$work/$1.wav" synth 1.1 sine "$2" sine "$octave" \
    remix 1v0.8,2v0.2 fade l 0.004 1.1 1.05 pad "$3" 0
}

note c 1046.50 0.00
note e 1318.51 0.16
note g 1567.98 0.32

sox -m "$work/c.wav" "$work/e.wav" "$work/g.wav" "$work/mix.wav" gain -n -3 pad 0 0.1
mkdir -p "$(dirname "$out")"
sox "$work/mix.wav" -c 1 -C 96 "$out"
echo "wrote $out ($(soxi -D "$out") s)"
