#!/usr/bin/env bash
# Installs every Debian package xuediao needs to build, test and run.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev clang-format clang-tidy
  # Qt 6
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-webengine-dev qt6-webengine-dev-tools libgl-dev
  # libraries
  libcurl4-openssl-dev libpcre2-dev libssl-dev libsodium-dev libfreexl-dev
  libqrencode-dev libgif-dev libminizip-dev zlib1g-dev libx11-dev libxtst-dev
  nlohmann-json3-dev
  # tests, fakes and benchmarks
  libcpp-httplib-dev libgtest-dev libgmock-dev googletest libbenchmark-dev
  fonts-noto-cjk qt6-image-formats-plugins zbar-tools xvfb xauth python3-xlwt
  # real HTTP clients posting to the QQ-bot bridge as the bots do
  nodejs curl
  # the Debian package and its checks
  dpkg-dev lintian desktop-file-utils appstream
  # x11 tests: a real chat client with its server, a window manager, a second clipboard reader
  hexchat ngircd openbox xclip
  # and a Chromium-built chat client: Chromium itself with a chat page of the test's own
  chromium
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
