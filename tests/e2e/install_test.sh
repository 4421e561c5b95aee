#!/usr/bin/env bash
# cmake --install into a fresh prefix: the executable and its driver libraries
# land together in <prefix>/lib/ostrascan, <prefix>/bin/ostrascan links to the
# executable, and the installed program started through that link with
# --device runs a scan session on a device folder of demo files (the scanner
# driver found beside the real executable, the scan written to the device).
#
# usage: install_test.sh BUILD_DIR DEMO_DIR
set -euo pipefail
build="$1"
demo="$2"
root="$(mktemp -d /tmp/ostra-install-XXXXXX)"
trap 'rm -rf "$root"' EXIT

fail() {
  echo "install_test: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$root/prefix" >/dev/null
[ "$(cd "$root/prefix/lib/ostrascan" && ls | sort | tr '\n' ' ')" = "SCANAPIAX.dll SYSAPIAX.DLL ostrascan " ] ||
  fail "lib/ostrascan holds: $(ls "$root/prefix/lib/ostrascan")"
[ "$(ls "$root/prefix/bin")" = ostrascan ] || fail "bin holds: $(ls "$root/prefix/bin")"
[ "$(readlink -f "$root/prefix/bin/ostrascan")" = "$(readlink -f "$root/prefix/lib/ostrascan/ostrascan")" ] ||
  fail "bin/ostrascan is not the installed executable"

mkdir "$root/device"
cp "$demo"/* "$root/device/"
printf '%s\n' 'command 15101' 'answer yes' 'scan "A-01-01"' 'scan "NV26S555001"' \
  'expect field 316 "NV26S555001"' 'key escape' > "$root/session.script"
(cd / && "$root/prefix/bin/ostrascan" --device "$root/device" --script "$root/session.script") \
  > "$root/transcript" || fail "the session failed: $(cat "$root/transcript")"
grep -q '^goodread$' "$root/transcript" || fail "no good read: the driver did not load"
[ "$(tail -c 21 "$root/device/binpack.txt")" = "$(printf 'A-01-01,NV26S555001\r\n')" ] ||
  fail "binpack.txt does not end with the scan"
[ ! -e "$root/prefix/lib/ostrascan/binpack.txt" ] || fail "a data file went beside the executable"
echo "install_test: passed"
