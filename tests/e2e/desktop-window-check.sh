#!/usr/bin/env bash
# desktop-window-check.sh SERVER FAKE_HOST DEMO_SALE OUT_DIR
# Starts the real program as the desktop program on a virtual X display (Xvfb) with a
# demo configuration and the demo processor, waits for the main window, runs one sale,
# checks the window title and takes screenshots of the main window and of the setup
# dialog into OUT_DIR. Exits 77 (skipped) when Xvfb, xdotool or ImageMagick's import is
# missing.
set -euo pipefail
server=$1 fake_host=$2 demo_sale=$3 out_dir=$4
here=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb xdotool import; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (scripts/setup.sh installs it); the desktop window check needs it"
    exit 77
  fi
done

work=$(mktemp -d)
pids=()
cleanup() {  # the programs first (a window may be asking a question: then killed), the display last
  local i pid
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid=${pids[$i]}
    kill "$pid" 2>/dev/null || continue
    timeout 10 tail --pid="$pid" -f /dev/null || kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; [[ -f $work/server.out ]] && cat "$work/server.out" >&2; exit 1; }

wait_for_line() {  # FILE PATTERN SECONDS: prints the first matching line
  local deadline=$((SECONDS + $3))
  while ((SECONDS < deadline)); do
    if grep -m1 -- "$2" "$1" 2>/dev/null; then return 0; fi
    sleep 0.2
  done
  return 1
}

bash "$here/../../scripts/make-demo-files.sh" "$work/server" >/dev/null
mkdir -p "$out_dir"
mkdir -m 0700 "$work/lock"  # a lock folder must be private to the server's user

# A display of our own.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.err" &
pids+=($!)
deadline=$((SECONDS + 30))
until [[ -s $work/display ]]; do ((SECONDS < deadline)) || fail "Xvfb did not start: $(cat "$work/xvfb.err")"; sleep 0.1; done
export DISPLAY=:$(head -n1 "$work/display")
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

"$fake_host" --port 0 --dir "$work/processor" --conf "$work/server/processor.conf" >"$work/host.out" 2>&1 &
pids+=($!)
wait_for_line "$work/host.out" "listening on port" 60 >/dev/null || fail "the demo processor did not start"

"$server" --workdir "$work/server" --port 0 --lock-dir "$work/lock" >"$work/server.out" 2>&1 &
server_pid=$!
pids+=("$server_pid")
line=$(wait_for_line "$work/server.out" "listening on port" 60) || fail "the desktop program did not start its interfaces"
port=${line##* }

window=$(xdotool search --sync --onlyvisible --name "Sorvane" | head -n1) || fail "no main window"
"$demo_sale" --workdir "$work/server" --port "$port" >"$work/sale.out" 2>&1 || fail "the demo sale failed: $(cat "$work/sale.out")"
grep -q "Approved" "$work/sale.out" || fail "the demo sale was not approved: $(cat "$work/sale.out")"

# The title refreshes every 500 ms with the counters.
deadline=$((SECONDS + 10))
until [[ $(xdotool getwindowname "$window") == "  Sorvane Demo Partner  #Requests-> "* ]]; do
  ((SECONDS < deadline)) || fail "unexpected title: '$(xdotool getwindowname "$window")'"
  sleep 0.2
done
echo "Main window title: '$(xdotool getwindowname "$window")'"
import -window "$window" "$out_dir/desktop-main-window.png"

# The Setup button is the first of the toolbar, under the menu bar.
xdotool mousemove --window "$window" 14 42 click 1
dialog=$(timeout 20 xdotool search --sync --onlyvisible --name "Setup Sorvane Parameters" | head -n1) ||
  fail "the setup dialog did not open"
import -window "$dialog" "$out_dir/desktop-setup-dialog.png"
xdotool windowfocus "$dialog"
xdotool key Escape
deadline=$((SECONDS + 10))
while xdotool search --onlyvisible --name "Setup Sorvane Parameters" >/dev/null; do
  ((SECONDS < deadline)) || fail "Escape did not close the setup dialog"
  sleep 0.2
done

# The sale's client has gone: a close now asks no question.
deadline=$((SECONDS + 30))
until [[ $(xdotool getwindowname "$window") == *"#Sockets-> 0 "* ]]; do
  ((SECONDS < deadline)) || fail "the sale's client is still counted: '$(xdotool getwindowname "$window")'"
  sleep 0.2
done

# A second desktop instance shows the single-instance message in a box captioned with the
# application title and ends on its OK, which only a click answers; a third one ends on
# a stop signal while its box waits.
second_instance() {  # sets instance to the new process
  "$server" --workdir "$work/server" --port 0 --lock-dir "$work/lock" >>"$work/second.out" 2>&1 &
  instance=$!
  pids+=("$instance")
}
second_instance
second=$instance
box=$(timeout 20 xdotool search --sync --onlyvisible --name "^QELQuillon$" | head -n1) ||
  fail "the second instance showed no message box"
import -window "$box" "$out_dir/desktop-single-instance-message.png"
xdotool windowfocus "$box"
xdotool key --clearmodifiers Return Escape
sleep 0.5
kill -0 "$second" 2>/dev/null || fail "a key answered the message box"
eval "$(xdotool getwindowgeometry --shell "$box")"
# The OK button sits at the right end of the bottom row (157,52 of 186x66 dialog units).
xdotool mousemove --window "$box" $((WIDTH * 170 / 186)) $((HEIGHT - HEIGHT * 8 / 66)) click 1
status=0
timeout 20 tail --pid="$second" -f /dev/null || fail "OK did not end the second instance"
wait "$second" || status=$?
((status == 1)) || fail "the second instance ended with status $status, not 1"

second_instance
third=$instance
timeout 20 xdotool search --sync --onlyvisible --name "^QELQuillon$" >/dev/null ||
  fail "the third instance showed no message box"
kill -TERM "$third"
timeout 20 tail --pid="$third" -f /dev/null || fail "a stop signal did not end an instance showing its message"

kill -TERM "$server_pid"
for _ in $(seq 1 300); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.2; done
kill -0 "$server_pid" 2>/dev/null && fail "the desktop program did not end after SIGTERM"
wait "$server_pid" || fail "the desktop program ended with status $?"
echo "Screenshots in $out_dir: desktop-main-window.png desktop-setup-dialog.png desktop-single-instance-message.png"
