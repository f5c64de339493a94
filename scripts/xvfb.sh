#!/usr/bin/env bash
# Sourced by the other scripts: starts a private Xvfb on a free display when
# none is given (or when KORVANE_XVFB=1), exports DISPLAY and stops it on exit.
korvane_start_xvfb() {
  if [ -n "${DISPLAY:-}" ] && [ "${KORVANE_XVFB:-0}" != "1" ]; then
    return 0
  fi
  local fdfile
  fdfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp +extension GLX 3>"$fdfile" >/dev/null 2>&1 &
  KORVANE_XVFB_PID=$!
  local i
  for i in $(seq 1 100); do
    [ -s "$fdfile" ] && break
    sleep 0.1
  done
  if [ ! -s "$fdfile" ]; then
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$(head -n1 "$fdfile")"
  rm -f "$fdfile"
  trap 'kill "$KORVANE_XVFB_PID" 2>/dev/null || true' EXIT
}
