#!/usr/bin/env bash
# Installs what Orvak needs, builds it and starts the station. Run as root.
#
# With a saved source or configured client credentials the station runs as a shop runs it.
# Otherwise (a first try-out) it runs against orvak-demo-shop, a demo back-end on this machine,
# with a demo data folder of its own: the real data folder, settings and start-at-login entry are
# neither used nor changed. Arguments are passed on to the station.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh

source tools/build-env.sh
configure_shipping_build build
cmake --build build --target "${shipping_targets[@]}"

data_home="${XDG_DATA_HOME:-$HOME/.local/share}"
config_file="${XDG_CONFIG_HOME:-$HOME/.config}/orvak.ini"
urls_file="${ORVAK_DATA_DIR:-$data_home/orvak_oms}"
urls_file="${urls_file%/}/urls.json"

# A source is saved unless the sources file is missing, empty or an empty list. A file that
# cannot be read counts as saved: the station then says what is wrong with it.
source_saved() {
  [ -e "$urls_file" ] || return 1
  local text
  text="$(tr -d ' \t\r\n' <"$urls_file" 2>/dev/null)" || return 0
  [ -n "$text" ] && [ "$text" != "[]" ]
}

credentials_configured() {
  if [ -n "${ORVAK_CLIENT_USERNAME:-}" ] || [ -n "${ORVAK_CLIENT_SECRET:-}" ]; then
    return 0
  fi
  [ -f "$config_file" ] && grep -Eq '^[[:space:]]*client_(username|secret)[[:space:]]*=[[:space:]]*[^[:space:]]' "$config_file"
}

if source_saved || credentials_configured; then
  exec build/orvak "$@"
fi

# ---- Demo: no source saved and no client credentials configured ------------------------------

demo_root="$data_home/orvak-demo"
demo_data="$demo_root/data"
demo_receipts="$demo_root/receipts"
shop_log="$demo_root/demo-shop.log"
mkdir -p "$demo_data" "$demo_receipts" "$demo_root/shop"
chmod 700 "$demo_root"

# `count` characters drawn from `alphabet` with the system's random source.
random_text() {
  local count=$1 alphabet=$2 text="" byte
  for byte in $(od -An -N"$count" -tu1 /dev/urandom); do
    text+="${alphabet:byte % ${#alphabet}:1}"
  done
  printf '%s' "$text"
}

# New client credentials for every run, in the shape a shop uses (2 letters; 3 digits and 6
# letters). They reach the shop and the station through the environment only.
export ORVAK_CLIENT_USERNAME ORVAK_CLIENT_SECRET
ORVAK_CLIENT_USERNAME="$(random_text 2 abcdefghijklmnopqrstuvwxyz)"
ORVAK_CLIENT_SECRET="$(random_text 3 0123456789)$(random_text 6 abcdefghijklmnopqrstuvwxyz)"

build/tools/demo_shop/orvak-demo-shop --port 0 --state-dir "$demo_root/shop" >"$shop_log" 2>&1 &
shop_pid=$!
stop_shop() {
  kill "$shop_pid" 2>/dev/null || true
  wait "$shop_pid" 2>/dev/null || true
}
trap stop_shop EXIT

for _ in $(seq 1 300); do
  grep -q '^orvak-demo-shop: CA certificate: ' "$shop_log" && break
  if ! kill -0 "$shop_pid" 2>/dev/null; then
    echo "Orvak demo: the demo shop did not start:" >&2
    cat "$shop_log" >&2
    exit 1
  fi
  sleep 0.1
done
port="$(sed -n 's|^orvak-demo-shop: listening on https://localhost:\([0-9]*\)$|\1|p' "$shop_log")"
ca_file="$(sed -n 's|^orvak-demo-shop: CA certificate: ||p' "$shop_log")"
if [ -z "$port" ] || [ -z "$ca_file" ]; then
  echo "Orvak demo: the demo shop did not say where it listens; see $shop_log" >&2
  exit 1
fi
base_url="https://localhost:$port"

# The station starts with a token, so orders show at once: one login to the shop (the secret goes
# through standard input, not the command line). Without it, the first fetch shows the stand-by
# dialog and its "Refresh" logs in.
login_reply="$(printf '{"username":"%s","secret":"%s"}' "$ORVAK_CLIENT_USERNAME" "$ORVAK_CLIENT_SECRET" |
  curl --silent --fail --cacert "$ca_file" -H 'Content-Type: application/json' \
    --data-binary @- "$base_url/app/v1/login.php/post")" || login_reply=""
jwt="$(sed -n 's/.*"jwt" *: *"\([^"\\]*\)".*/\1/p' <<<"$login_reply")"
expire_at="$(sed -n 's/.*"expireAt" *: *\([0-9]*\).*/\1/p' <<<"$login_reply")"
[ -n "$jwt" ] && [ -n "$expire_at" ] || { jwt=""; expire_at=0; }

# The shop listens on a new port every run, so the demo source is written afresh.
(umask 077 && printf '[{"id":%d,"baseUrl":"%s","jwt":"%s","expireAt":%s}]' \
  $((RANDOM % 1000)) "$base_url" "$jwt" "$expire_at" >"$demo_data/urls.json")

echo "Orvak demo: no source is saved and no client credentials are configured,"
echo "  so the station runs against the demo shop with a demo data folder."
echo "  Demo shop:    $base_url (log: $shop_log)"
echo "  Data folder:  $demo_data"
echo "  Receipts:     $demo_receipts (one PDF per print job)"
echo "  Log file:     ${XDG_STATE_HOME:-$HOME/.local/state}/orvak/orvak.log"
echo "  Client user name and secret: new random ones for this run."
if [ -z "$jwt" ]; then
  echo "  The first login failed; press \"Refresh\" in the station's stand-by dialog to log in."
fi
echo "  The demo shop stops when the station is closed."

status=0
ORVAK_DATA_DIR="$demo_data" ORVAK_CA_FILE="$ca_file" ORVAK_PRINTER_DIR="$demo_receipts" \
  ORVAK_DEFAULT_BASE_URL="$base_url" build/orvak --no-start-at-login "$@" || status=$?
exit "$status"
