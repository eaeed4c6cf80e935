#!/usr/bin/env bash
# Runs a program under a fresh virtual X display of its own (and a private session bus when one
# can be started), for the window tests. A program that ends on a signal says so in one line, with
# the test it was running, so that a death is told from a failed check.
set -euo pipefail
# WebKitGTK's web-process sandbox cannot start as root inside a container; only the tests turn
# it off, the application never does.
if [[ $(id -u) -eq 0 ]]; then export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1; fi
# GTK and WebKitGTK keep caches for the life of the process that the leak checker would list.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
# Reports the sanitizers make about the web engine's own code, not the program's.
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}suppressions=$(dirname "$0")/ubsan.supp"
# Draw pages without GPU compositing, so that a capture of the X window shows the page itself;
# QVN_WINDOW_COMPOSITING=1 keeps it, as the application has it, for the checks of what it repaints.
if [[ ${QVN_WINDOW_COMPOSITING:-} != 1 ]]; then export WEBKIT_DISABLE_COMPOSITING_MODE=1; fi
export NO_AT_BRIDGE=1 GDK_BACKEND=x11 LIBGL_ALWAYS_SOFTWARE=1
unset WAYLAND_DISPLAY XAUTHORITY

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The server picks a free display number itself and writes it down, so that suites started at the
# same time never meet on one display. QVN_XVFB_SCREEN: the screen's width x height x depth.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 "${QVN_XVFB_SCREEN:-1920x1200x24}" -nolisten tcp \
  3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=
read -r display <"$work/display" || true
if [[ -z $display ]]; then
  echo "under_xvfb: the virtual display did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 2
fi
export DISPLAY=":$display"

run=("$@")
if command -v dbus-run-session >/dev/null; then run=(dbus-run-session -- "${run[@]}"); fi
# The program's output goes on to ours as it comes, and is kept to name the test a death ended.
set +o pipefail
"${run[@]}" | tee "$work/out"
status=${PIPESTATUS[0]}
if ((status > 128)); then
  signal=$(kill -l $((status - 128)) 2>/dev/null || echo "$((status - 128))")
  test=$(grep -a '^\[ RUN      \]' "$work/out" | tail -n 1 | cut -c 14-)
  echo "under_xvfb: $(basename "$1") died of SIG$signal${test:+ in $test}" >&2
fi
exit "$status"
