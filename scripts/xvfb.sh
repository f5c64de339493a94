#!/usr/bin/env bash
# Sourced by the other scripts (through scripts/common.sh): the display that
# OpenGL tests and examples run on.
#   korvane_start_xvfb  starts a private Xvfb on a free display when none is
#                       given (or when KORVANE_XVFB=1), exports DISPLAY and
#                       stops it on exit;
#   korvane_gl_env      starts a private Xvfb in any case and selects Qt's xcb
#                       platform and Mesa's software rasterizer, llvmpipe, so
#                       that every run draws the same pixels.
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

korvane_gl_env() {
  KORVANE_XVFB=1 korvane_start_xvfb || return 1
  export QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe
}
