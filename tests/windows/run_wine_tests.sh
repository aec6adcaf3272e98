#!/usr/bin/env bash
# The Windows build's tests under Wine: every test ctest knows in the cross build, the files
# named in any language, then the command-line comparison with the Linux programs.
#   tests/windows/run_wine_tests.sh [LINUX_BUILD_DIR [WINDOWS_BUILD_DIR]]
set -euo pipefail
cd "$(dirname "$0")/../.."
# The native dialogs' tests draw real windows: without a display, run everything on a private
# X server.
if [[ -z "${DISPLAY:-}" ]]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi
linux="${1:-build/dev}"
windows="${2:-build/windows}"

# A private prefix, made once: the first start of Wine sets it up, which takes a while.
export WINEPREFIX="$(mktemp -d)"
export WINEDEBUG=-all
# No .NET or HTML engine: nothing here needs them, and their set-up would only cost time.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINE="$(command -v wine64 || echo /usr/lib/wine/wine64)"
[[ -x "$WINE" ]] || WINE="$(command -v wine)"
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
# The server and Wine's own services start here, away from the output of the tests: a
# service started by a test would hold its output open and ctest would wait for it.
wineserver -p >/dev/null 2>&1 </dev/null
"$WINE" wineboot --init >/dev/null 2>&1 </dev/null

ctest --test-dir "$windows" --output-on-failure
# Every command that reads or writes a file, in folders the ANSI code page cannot name.
tests/windows/wide_paths_test.sh "$windows"

# Tavrix's native window on laptop screens at larger text: the same prefix at 120 and 144 DPI,
# on a screen as wide as such a laptop's (the tests size the window to its work area and fail
# when the DPI they find is not TB_EXPECT_DPI). The click rules, which the size of the text does
# not change, run once above.
for dpi in 120 144; do
  echo "== tavrix_win32_tests at $dpi DPI"
  # A new server for the new screen (the running one keeps its desktop on the old display); the
  # setting is on disk once the server that took it has ended.
  wineserver -k 2>/dev/null || true
  "$WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
    >/dev/null 2>&1 </dev/null
  wineserver -w
  DISPLAY= TB_EXPECT_DPI="$dpi" xvfb-run -a -s "-screen 0 1920x1080x24" "$WINE" \
    "$windows/tavrix/win32/tests/tavrix_win32_tests.exe" \
    --gtest_filter='*Laptop*:*Caption*:*Keyboard*:*TabStop*-*ClickRules*'
done
wineserver -k 2>/dev/null || true
tests/windows/compare_cli.sh "$linux" "$windows"
