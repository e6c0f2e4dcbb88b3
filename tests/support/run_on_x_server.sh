#!/bin/sh
# Runs a command on a fresh X server (Xvfb, 1366x768 unless ORVAK_X_SCREEN names another size such
# as 1920x1080, 24-bit, no compositor) with Qt's xcb platform, as on a kiosk or a plain desktop
# session:
#   run_on_x_server.sh --wm <window manager> <command> [arguments...]
#   run_on_x_server.sh --no-wm <command> [arguments...]
# The server picks a free display number itself; both it and the window manager are stopped when
# the command ends, and the command's exit status is returned.
set -eu

case "${1:-}" in
--wm) wm=$2; shift 2 ;;
--no-wm) wm=; shift ;;
*) echo "usage: $0 --wm <window manager> | --no-wm <command> [arguments...]" >&2; exit 2 ;;
esac

work=$(mktemp -d)
server=
manager=
finish() {
    [ -n "$manager" ] && kill "$manager" 2>/dev/null || true
    [ -n "$server" ] && kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap finish EXIT INT TERM

# An authority file of our own: only this test's clients may connect.
export XAUTHORITY="$work/Xauthority"
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
# The server takes every cookie of its file, whatever display it is listed under.
xauth -q 2>/dev/null -f "$work/server-auth" add :0 . "$cookie"
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 "${ORVAK_X_SCREEN:-1366x768}x24" -nolisten tcp -auth "$work/server-auth" \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
server=$!
read -r number <"$work/display"
export DISPLAY=":$number"
xauth -q 2>/dev/null add "$DISPLAY" . "$cookie"

if [ -n "$wm" ]; then
    "$wm" >"$work/wm.log" 2>&1 &
    manager=$!
    # The window manager is ready once it has claimed the screen.
    tries=0
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
        tries=$((tries + 1))
        if [ "$tries" -gt 100 ]; then
            echo "$wm did not start:" >&2
            cat "$work/wm.log" >&2
            exit 1
        fi
        sleep 0.1
    done
fi

export QT_QPA_PLATFORM=xcb
status=0
"$@" || status=$?
exit "$status"
