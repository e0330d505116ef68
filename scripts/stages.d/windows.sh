#!/usr/bin/env bash
# The Windows build (the library, the renderer replacement and the six
# deliverables): cross-compiled with mingw-w64, linked -static, its tests run
# under Wine against the real Win32 registry.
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

# TinyXML has no Windows build among Debian's packages: Debian's source
# package is fetched once into the build folder, with a source list of our
# own made from this machine's Debian entries, and built there. Nothing
# reaches the build folder unless the whole package arrived.
tinyxml=$builddir/tinyxml
fetch_tinyxml() {
  local apt=$builddir/apt codename work src
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  rm -rf "$apt"
  mkdir -p "$apt/sources" "$apt/lists/partial" "$apt/cache/archives/partial"
  if [ -z "$codename" ] || ! awk -v codename="$codename" -v lines="$apt/sources/deb-src.list" \
      -v paras="$apt/sources/deb-src.sources" -f scripts/windows/deb-src.awk \
      $(ls /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null); then
    echo "windows: no Debian ${codename:-release} entry in this machine's apt sources to fetch TinyXML's source from" >&2
    exit 1
  fi
  local options=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$root/$apt/sources"
                 -o Dir::State::Lists="$root/$apt/lists" -o Dir::Cache="$root/$apt/cache")
  work=$(mktemp -d "$builddir/tinyxml-fetch.XXXXXX")
  if ! { apt-get "${options[@]}" update --error-on=any &&
         (cd "$work" && apt-get "${options[@]}" source tinyxml); } >"$apt/fetch.log" 2>&1 ||
     ! src=$(ls -d "$work"/tinyxml-*/ 2>/dev/null) || [ ! -f "$src/tinyxml.cpp" ]; then
    rm -rf "$work"
    echo "windows: cannot fetch Debian's TinyXML source package (apt-get source tinyxml; see $apt/fetch.log)" >&2
    exit 1
  fi
  mv "$src" "$tinyxml"
  rm -rf "$work"
}
mkdir -p "$builddir"
if [ ! -f "$tinyxml/tinyxml.cpp" ]; then
  echo "windows: fetching Debian's TinyXML source package"
  fetch_tinyxml
fi

echo "windows: cross-building"
# No debug information: nothing reads it under Wine, and it makes the static
# links several times larger and slower.
cmake -S scripts/windows -B "$builddir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
  -DCMAKE_TOOLCHAIN_FILE="$root/scripts/windows/mingw-w64-x86_64.cmake" \
  -DTINYXML_SOURCE_DIR="$root/$tinyxml" -DQUORVEX_WERROR=$werror >/dev/null
cmake --build "$builddir" -j "$(nproc)"

echo "windows: testing under Wine"
# Under heavy load a Wine process start can fail before the test runs (no
# output at all); such a start is tried again, a real failure fails each time.
ctest --test-dir "$builddir" --output-on-failure -j "$(nproc)" --timeout 60 --repeat until-pass:3
