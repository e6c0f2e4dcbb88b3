#!/usr/bin/env bash
# Fails when a file under src/ includes a header of a higher floor. The floors, lowest first
# (folders on one line are side by side); main.cpp stands above them all:
floors=(
  "common"
  "config models"
  "data"
  "helpers"
  "platform"
  "services"
  "ui"
  "widgets"
  "pages"
  "layout"
  "app"
)
set -euo pipefail
cd "$(dirname "$0")/../src"

declare -A rank
for i in "${!floors[@]}"; do
  for folder in ${floors[$i]}; do
    rank[$folder]=$i
  done
done

status=0
while IFS= read -r file; do
  folder=${file%%/*}
  if [ "$folder" = "$file" ]; then
    continue # main.cpp: the top
  fi
  if [ -z "${rank[$folder]+set}" ]; then
    echo "$file: the folder '$folder' is on no floor (tools/check-floors.sh)" >&2
    status=1
    continue
  fi
  while IFS= read -r line; do
    number=${line%%:*}
    target=$(sed -E 's/^[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]+"([^"]+)".*/\1/' <<<"$line")
    target_folder=${target%%/*}
    [ -n "${rank[$target_folder]+set}" ] || continue
    if [ "${rank[$target_folder]}" -gt "${rank[$folder]}" ]; then
      echo "src/$file:$number: includes \"$target\": '$target_folder' is above '$folder'" >&2
      status=1
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' "$file" || true)
done < <(find . -type f \( -name '*.cpp' -o -name '*.h' \) -printf '%P\n' | sort)

if [ "$status" -ne 0 ]; then
  echo "Includes must not climb the floors above." >&2
fi
exit "$status"
