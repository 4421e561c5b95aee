#!/bin/sh
# Runs one script with the real executable on a fresh device folder (the
# executable, its driver libraries and the data files of DATA_DIR together)
# and compares the transcript with the expected one. Exit status 0 when the
# script's expectations held and the transcript matches.
# usage: run_device_script.sh EXECUTABLE SCAN_LIBRARY SYSTEM_LIBRARY DATA_DIR SCRIPT EXPECTED
# OSTRA_RUNNER, when set, is the command the executable is started through
# (qemu-arm and its options for the ARM build, scripts/build-arm).
set -eu
exe=$1 scanlib=$2 syslib=$3 data=$4 script=$5 expected=$6
device=$(mktemp -d)
trap 'rm -rf "$device"' EXIT
cp "$exe" "$scanlib" "$syslib" "$device/"
for f in "$data"/*; do
  case "$f" in *.script|*.transcript) ;; *) cp "$f" "$device/" ;; esac
done
status=0
${OSTRA_RUNNER:-} "$device/$(basename "$exe")" --script "$script" > "$device/transcript.out" || status=$?
diff -u "$expected" "$device/transcript.out" || status=1
exit $status
