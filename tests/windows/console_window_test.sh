#!/usr/bin/env bash
# nalvex.exe in a real console window: Wine's own console window
# (wineconsole) on a virtual X display of this test's own (Xvfb), keys sent
# to the window with xdotool, and what the window shows read back as text
# by a helper in the same console (console_screen.cpp), which also tells
# when the program has ended and with what code. A typed session, and a
# system from a file redirected by the command interpreter inside the
# window; both must end with the result table on a cleared screen and wait
# for one key of the window's keyboard, with a hint below the table that
# the key takes away again.
# Usage: console_window_test.sh path/to/nalvex.exe path/to/nalvex_console_screen.exe
set -uo pipefail
here=$(dirname "$(readlink -f "$0")")
exe=$(readlink -f "$1")
helper=$(readlink -f "$2")

# Outside a Wine session: the display, then the cases in a session of their
# own (wine-session), tried once more in a fresh one if they fail: Wine has
# been seen to fail to start once in a while (scripts/test-windows); a real
# fault fails both times.
if [ -z "${NALVEX_WINE_SESSION:-}" ]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/nalvex-window.XXXXXX")
  xvfb=
  finish() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$work"
  }
  trap finish EXIT
  trap 'exit 130' INT TERM HUP
  # A display number no other server has, told by the server itself once it
  # takes connections; no TCP, so nothing outside this machine sees it.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" </dev/null >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do
    grep -q '^[0-9]' "$work/display" 2>/dev/null && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
  done
  if ! grep -q '^[0-9]' "$work/display" 2>/dev/null; then
    echo "console window test: Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  export DISPLAY=":$(head -n 1 "$work/display")"
  # Never the X authority of whoever runs this.
  unset XAUTHORITY
  status=0
  for try in 1 2; do
    rm -rf "$work/cases" && mkdir "$work/cases"
    TMPDIR="$work/cases" bash "$here/wine-session" bash "$here/console_window_test.sh" "$exe" "$helper"
    status=$?
    [ "$status" -eq 0 ] && break
    [ "$try" -eq 1 ] && echo "console window test: failed, trying once more in a fresh Wine session" >&2
  done
  exit "$status"
fi

work=$(mktemp -d)
passed=0
failed=0

# The path on Wine's drive Z:, which is the Unix root.
windowsPath() { printf 'Z:%s' "${1//\//\\}"; }

# What the window shows, as the helper last copied it, with every run of
# spaces made one (the console expands the tabs of the result table to its
# own tab stops) and the blank rows at the end dropped.
screen() {
  sed 's/  */ /g' "$work/screen" 2>/dev/null | awk '{ rows[NR] = $0 } NF { last = NR } END { for (i = 1; i <= last; i++) print rows[i] }'
}

# waitForScreen TEXT: true once the window shows exactly TEXT (as screen
# gives it), false after 30 s.
waitForScreen() {
  local _
  for _ in $(seq 300); do
    [ "$(screen)" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# waitForText TEXT: true once the window shows TEXT somewhere, false after 30 s.
waitForText() {
  local _
  for _ in $(seq 300); do
    grep -qF -- "$1" "$work/screen" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# ended: true when the program has ended (the helper wrote its exit code).
ended() { [ -s "$work/exit" ]; }

# endedWithZero: true once the program has ended with status 0, false
# after 30 s.
endedWithZero() {
  local _
  for _ in $(seq 300); do
    ended && break
    sleep 0.1
  done
  [ "$(cat "$work/exit" 2>/dev/null)" = 0 ]
}

# openWindow NAME COMMAND-LINE: a console window, focused, in which the
# helper runs the command line from $work.
window=
title=
console=
openWindow() {
  title="nalvex window test $1"
  rm -f "$work/screen" "$work/exit"
  (cd "$work" && exec wineconsole "$(windowsPath "$helper")" "$title" "$(windowsPath "$work/screen")" \
    "$(windowsPath "$work/exit")" "$2") </dev/null >"$work/wineconsole.log" 2>&1 &
  console=$!
  window=$(timeout 60 xdotool search --sync --name "^$title\$" 2>/dev/null | head -n 1)
  [ -n "$window" ] && timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null
}

# noWindow NAME: the window was not found; a program that ended at once,
# without waiting for a key, takes its window with it.
noWindow() {
  if ended; then
    fail "$1" "the run ended, with status $(cat "$work/exit"), before its window could be found: no key wait"
  else
    fail "$1" "no console window"
  fi
}

# closeWindow: the window's process ends once the helper has; a window left
# open (a case that failed) is ended with the Wine session.
closeWindow() {
  local _
  for _ in $(seq 100); do
    kill -0 "$console" 2>/dev/null || break
    sleep 0.1
  done
  kill "$console" 2>/dev/null
  wait "$console" 2>/dev/null
}

# Keys to the focused window, as typed on its keyboard.
typeKeys() { xdotool type --delay 20 -- "$1"; }
pressKeys() { xdotool key --delay 20 "$@"; }

# fail NAME WHY: reports a failed case with what the window showed.
fail() {
  echo "FAIL $1: $2; the window showed:"
  cat "$work/screen" 2>/dev/null | sed 's/^/  | /'
  failed=$((failed + 1))
}
pass() {
  echo "ok   $1"
  passed=$((passed + 1))
}

resultTable=$'计算结果\n---------------------------\n第0个未知数 |2.00\n---------------------------\n第1个未知数 |1.00\n---------------------------'
# While the key is awaited, a line below them says so.
hint=按任意键结束

# keyWait NAME: the run waits with the results shown and the hint below
# them, a modifier key alone does not end the wait, and one key does, with
# status 0, taking the hint away and leaving the results as they were.
keyWait() {
  waitForScreen "$resultTable"$'\n'"$hint" || {
    fail "$1" "no hint below the results while the key is awaited"
    return 1
  }
  sleep 1
  if ended; then
    fail "$1" "the run ended without a key"
    return 1
  fi
  pressKeys shift
  sleep 1
  if ended; then
    fail "$1" "Shift alone ended the wait"
    return 1
  fi
  pressKeys q
  if ! endedWithZero; then
    fail "$1" "a key did not end the run with status 0 (exit: $(cat "$work/exit" 2>/dev/null))"
    return 1
  fi
  [ "$(screen)" = "$resultTable" ] || {
    fail "$1" "the key did not leave the results alone on the screen"
    return 1
  }
}

# The count and the equations typed as keys, echoed by the console as they
# are typed; after the last Enter the screen, scroll-back and all, is
# cleared and shows only the result table.
typedSession() {
  local name="typed session"
  if ! openWindow typed "$(windowsPath "$exe")"; then
    noWindow "$name"
    return
  fi
  waitForText "未知数个数：" || {
    fail "$name" "no count prompt"
    return
  }
  typeKeys 2 && pressKeys Return
  waitForText "第1个方程：" || {
    fail "$name" "the count was not taken"
    return
  }
  typeKeys "1 1 3" && pressKeys Return
  local typed=$'Nalvex解方程组V2.0测试版\nhttps://nalvex.example/\n未知数个数：2\n\n输入各个未知数的系数和算式结果，每个算式共需输入3个数字：\n第1个方程：\n1 1 3\n\n第2个方程：'
  waitForScreen "$typed" || {
    fail "$name" "not the screen of the typed count and first equation"
    return
  }
  typeKeys "1 -1 1" && pressKeys Return
  waitForText "计算结果" || {
    fail "$name" "no results"
    return
  }
  keyWait "$name" && pass "$name"
  closeWindow
}

# `nalvex.exe < system.txt` typed at the command interpreter of the window:
# the system comes from the file, the closing key from the window.
inputFromAFile() {
  local name="input from a file"
  cp "$exe" "$work/nalvex.exe"
  printf '2\r\n1 1 3\r\n1 -1 1\r\n' >"$work/system.txt"
  if ! openWindow file 'cmd /c nalvex.exe < system.txt'; then
    noWindow "$name"
    return
  fi
  waitForText "计算结果" || {
    fail "$name" "no results"
    return
  }
  keyWait "$name" && pass "$name"
  closeWindow
}

typedSession
inputFromAFile
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
