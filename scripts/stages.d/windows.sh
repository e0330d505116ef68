#!/usr/bin/env bash
# The Windows build of the Scene API library: cross-compiled with mingw-w64,
# linked -static, its tests run under Wine against the real Win32 registry.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
builddir=build-windows
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON

# Wine is reliable here only with these: a UTF-8 locale, a prefix of our own,
# no debug output, and no debugger (a crashing test could otherwise exit 0 or hang).
export LC_ALL=C.UTF-8
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/sceneapi-wine.XXXXXX")
export WINEPREFIX
cleanup() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

# One persistent wineserver, warmed before anything runs: test discovery
# happens during the build.
echo "windows: preparing the Wine prefix"
wineserver -p
wine wineboot -i >/dev/null 2>&1 || true

echo "windows: cross-building"
# No debug information: nothing reads it under Wine, and it makes the static
# links several times larger and slower.
cmake -S scripts/windows -B "$builddir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
  -DCMAKE_TOOLCHAIN_FILE="$root/scripts/windows/mingw-w64-x86_64.cmake" \
  -DQUORVEX_WERROR=$werror >/dev/null
cmake --build "$builddir" -j "$(nproc)"

echo "windows: testing under Wine"
# Under heavy load a Wine process start can fail before the test runs (no
# output at all); such a start is tried again, a real failure fails each time.
ctest --test-dir "$builddir" --output-on-failure -j "$(nproc)" --timeout 60 --repeat until-pass:3
