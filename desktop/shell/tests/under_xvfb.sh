#!/usr/bin/env bash
# Runs a program under a fresh virtual X display (and a private session bus when one can be
# started), for the window tests.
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
unset WAYLAND_DISPLAY
run=("$@")
if command -v dbus-run-session >/dev/null; then run=(dbus-run-session -- "${run[@]}"); fi
# QVN_XVFB_SCREEN: the virtual screen's width x height x depth.
exec xvfb-run -a -s "-screen 0 ${QVN_XVFB_SCREEN:-1920x1200x24} -nolisten tcp" "${run[@]}"
