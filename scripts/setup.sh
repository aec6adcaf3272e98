#!/usr/bin/env bash
# Installs what the build needs (Debian 12 packages), configures and builds.
#   scripts/setup.sh            install + build the developer preset
#   scripts/setup.sh demo       ... then run the main job on the simulated reader
#   scripts/setup.sh test       ... then run every test through ctest
#   scripts/setup.sh asan       install + build the ASan+UBSan preset and run its tests
#   scripts/setup.sh windows    ... also cross-build the Windows programs (MinGW-w64) and run
#                               their tests and the comparison with the Linux ones under Wine
set -euo pipefail
cd "$(dirname "$0")/.."

# ccache: every preset compiles through it, its cache in the user's own folder shared by all clones.
PACKAGES=(
  build-essential ccache cmake ninja-build pkg-config clang libclang-rt-14-dev
  libhidapi-dev libpcsclite-dev qt6-base-dev libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev libudev-dev libssl-dev nlohmann-json3-dev fonts-wqy-microhei fonts-dejavu-core
  desktop-file-utils
  pcscd vsmartcard-vpcd qemu-system-x86 busybox-static cpio dpkg-dev file
  appstream libxkbcommon-dev libxcb1-dev libevdev-dev libsqlite3-dev libsystemd-dev
  xvfb dbus at-spi2-core
)
# Only for the Windows cross build, its tests and its MSI (wixl; msitools reads an MSI back).
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine wine64 xvfb wixl msitools)
if [[ "${1:-}" == windows ]]; then
  PACKAGES+=("${WINDOWS_PACKAGES[@]}")
  # npm fetches SQLite's amalgamation once (cmake/Sqlite.cmake); any installed npm will do.
  command -v npm >/dev/null || PACKAGES+=(npm)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

mode="${1:-build}"
preset=dev
[[ "$mode" == asan ]] && preset=asan
cmake --preset "$preset" >/dev/null
if [[ "$mode" == demo ]]; then
  # The demo runs one program: the first command a newcomer types waits for that alone.
  cmake --build --preset "$preset" --target tavrix-cli
else
  cmake --build --preset "$preset"
fi

case "$mode" in
  demo)
    # The Set job with the window's default choices, on an attached reader when there is one.
    cli=./build/dev/tavrix/cli/tavrix-cli
    if "$cli" list >/dev/null 2>&1; then
      "$cli" --trace set
    else
      echo "No reader attached: using the simulated reader."
      "$cli" --simulate --trace set
    fi ;;
  test)
    export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
    chmod 0700 "$XDG_RUNTIME_DIR"
    ctest --preset dev ;;
  asan)
    ctest --preset asan ;;
  windows)
    # SQLite for the cross build, pinned, into the user's cache outside the clone.
    cmake -P cmake/Sqlite.cmake
    cmake --preset windows >/dev/null
    cmake --build --preset windows
    tests/windows/run_wine_tests.sh build/dev build/windows ;;
  build) ;;
  *) echo "unknown mode: $mode" >&2; exit 2 ;;
esac
