#!/usr/bin/env bash
# Started with no display at all, the application says so in one line and exits non-zero.
set -uo pipefail
err=$(env -u DISPLAY -u WAYLAND_DISPLAY "$1" 2>&1 >/dev/null)
code=$?
lines=$(printf '%s\n' "$err" | grep -c .)
if [[ $code -eq 0 || $lines -ne 1 || "$err" != "Quorvane failed to start: "* ]]; then
  echo "want one line \"Quorvane failed to start: ...\" and a non-zero exit code;" \
       "got exit code $code and: $err" >&2
  exit 1
fi
