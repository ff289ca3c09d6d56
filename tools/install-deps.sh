#!/bin/sh
# Installs the Debian 12 packages the build, the game and the tests need (procps: the scripts and
# the tools' tests ask ps about processes, and a minimal Debian has none; python3: tools/bench.sh's
# tables, and the pseudo-terminal the tools' tests run the launcher on).
# Idempotent: does nothing (and prints nothing) when everything is present.
set -eu
packages="g++ cmake ninja-build pkg-config libsdl2-dev libx11-dev libbullet-dev liblua5.2-dev \
libgtest-dev libgmock-dev libbenchmark-dev libtbb-dev python3 xvfb xauth glslang-tools \
libspirv-cross-c-shared-dev libgl1-mesa-dri libegl1 libpng-dev procps"
# One query for every package. dpkg-query fails when it knows a name not at all (never installed),
# so its exit code says nothing: a package is present when its line says so, missing otherwise.
# shellcheck disable=SC2086
missing=$(dpkg-query -W -f='${Package} ${Status}\n' $packages 2>/dev/null | awk -v wanted="$packages" '
  $2 == "install" && $3 == "ok" && $4 == "installed" { present[$1] = 1 }
  END { n = split(wanted, w, " "); for (i = 1; i <= n; i++) if (!(w[i] in present)) printf " %s", w[i] }')
[ -z "$missing" ] && exit 0
echo "installing:$missing"
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; else sudo=""; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
# shellcheck disable=SC2086
$sudo apt-get install -y -qq --no-install-recommends $missing >/dev/null
