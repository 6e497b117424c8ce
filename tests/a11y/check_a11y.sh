#!/usr/bin/env bash
# Starts the built program in a virtual X display with accessibility on, inside a private D-Bus session with the
# accessibility bus, on a copy of the sample book, and lets walk_names.py read every window as a screen reader would.
#   check_a11y.sh BUILD_FOLDER [DUMP_FILE]
# Needs Xvfb, dbus-run-session, at-spi2-core, xdotool and /usr/bin/python3 with pyatspi (scripts/install-deps.sh --test).
# Facts that matter: the accessibility registry must answer before the program starts; Qt publishes its widgets only
# with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1; an exported AT_SPI_BUS_ADDRESS hides the program from the reader; the
# session needs its own 0700 XDG_RUNTIME_DIR, or the accessibility bus socket is shared with other sessions.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "${1:?usage: check_a11y.sh BUILD_FOLDER [DUMP_FILE]}" && pwd)
dump=${2:-}

if [[ -z "${A11Y_INNER:-}" ]]; then
  missing=()
  for tool in Xvfb dbus-run-session xdotool; do command -v "$tool" >/dev/null || missing+=("$tool"); done
  [[ -x /usr/libexec/at-spi-bus-launcher ]] || missing+=(at-spi2-core)
  /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || missing+=(python3-pyatspi)
  if ((${#missing[@]})); then
    echo "FAIL: missing ${missing[*]} (scripts/install-deps.sh --test installs them)" >&2
    exit 1
  fi
  [[ -x "$build/memorybook" && -s "$build/sample/gm.mdb" ]] || { echo "FAIL: no program or sample book in $build" >&2; exit 1; }
  work=$(mktemp -d)
  chmod 700 "$work"
  # Xvfb picks a free display itself and tells its number: tests running side by side never collide.
  Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xpid=$!
  for _ in $(seq 1 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
  if [[ ! -s "$work/display" ]]; then
    echo "FAIL: Xvfb did not start" >&2
    cat "$work/xvfb.log" >&2
    kill "$xpid" 2>/dev/null
    rm -rf "$work"
    exit 1
  fi
  mkdir -p "$work/run"
  chmod 700 "$work/run"
  env -u AT_SPI_BUS_ADDRESS -u QT_QPA_PLATFORM DISPLAY=":$(head -n1 "$work/display")" XDG_RUNTIME_DIR="$work/run" \
    HOME="$work/home" A11Y_INNER="$work" dbus-run-session -- bash "${BASH_SOURCE[0]}" "$build" "$dump"
  rc=$?
  kill "$xpid" 2>/dev/null
  wait "$xpid" 2>/dev/null
  rm -rf "$work"
  exit $rc
fi

# Inside the session: the application folder holds the program with the sample book as its own book.
work=$A11Y_INNER
app=$work/app
mkdir -p "$app" "$HOME"
cp "$build/memorybook" "$app/"
cp -a "$build/sample/." "$app/"
cp -a "$build/sample" "$app/sample"
[[ -e "$build/gmhelp.chm" ]] && cp "$build/gmhelp.chm" "$app/"

/usr/bin/python3 -c 'import pyatspi; pyatspi.Registry.getDesktop(0).childCount' >/dev/null 2>&1 \
  || { echo "FAIL: the accessibility registry does not answer" >&2; exit 1; }
( cd "$app" && exec env QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 GST_PLUGIN_FEATURE_RANK=fakeaudiosink:MAX \
    ./memorybook >"$work/program.log" 2>&1 </dev/null ) &
pid=$!
for _ in $(seq 1 100); do
  win=$(xdotool search --pid "$pid" --onlyvisible 2>/dev/null | head -n1)
  [[ -n "$win" ]] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
rc=1
if [[ -n "${win:-}" ]]; then
  # No window manager: the main window gets the keyboard focus by hand.
  xdotool windowmove "$win" 0 0 windowfocus "$win" 2>/dev/null
  MAIN_WINDOW=$win /usr/bin/python3 "$here/walk_names.py" "$pid" "$dump"
  rc=$?
else
  echo "FAIL: the program showed no window" >&2
fi
if ! kill -0 "$pid" 2>/dev/null; then
  echo "FAIL: the program ended during the check" >&2
  rc=1
elif [[ -n "${win:-}" ]]; then
  # Closed as a person closes it, the program ends by itself and cleanly (the sanitizers report at its end).
  /usr/bin/python3 "$here/close_window.py" "$win"
  for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: the program did not end when its window was closed" >&2
    rc=1
  fi
fi
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
status=$?
if ((status != 0 && status != 143)); then
  echo "FAIL: the program ended with status $status" >&2
  rc=1
fi
# A sanitizer's report is a failure even where the program went on.
if grep -E "ERROR: (Address|Leak)Sanitizer|runtime error:" "$work/program.log" >&2; then
  rc=1
fi
((rc == 0)) || { echo "-- program output:" >&2; tail -n 40 "$work/program.log" >&2; }
exit $rc
