#!/bin/sh
# Installs the Debian 12 packages the build, the game and the tests need.
# Idempotent: does nothing (and prints nothing) when everything is present.
set -eu
packages="g++ cmake ninja-build pkg-config libsdl2-dev libx11-dev libbullet-dev liblua5.2-dev \
libgtest-dev libgmock-dev libbenchmark-dev libtbb-dev python3 xvfb xauth glslang-tools \
libspirv-cross-c-shared-dev libgl1-mesa-dri libegl1 libpng-dev"
missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0
echo "installing:$missing"
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; else sudo=""; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
# shellcheck disable=SC2086
$sudo apt-get install -y -qq --no-install-recommends $missing >/dev/null
