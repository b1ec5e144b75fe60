#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one window test on an X display of its own, managed by openbox; the
# screen is KUKU_SCREEN pixels (1280x1024 unless told).
exec xvfb-run -a -s "-screen 0 ${KUKU_SCREEN:-1280x1024}x24" sh -c '
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  "$@"
  rc=$?
  kill $wm 2>/dev/null
  exit $rc
' sh "$@"
