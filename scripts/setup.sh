#!/usr/bin/env bash
# Installs every package the build, the tests and their peers need. Idempotent and quick when all
# is present: apt runs only when a package is missing, npm only when a lock file changed.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  cmake ninja-build g++ clang libclang-rt-14-dev clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libssl-dev openssl libcurl4-openssl-dev curl nlohmann-json3-dev libfmt-dev libpugixml-dev libboost-dev
  libsndfile1-dev pkg-config libpng-dev libturbojpeg0-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev ffmpeg
  mono-mcs mono-runtime libmono-corlib4.5-dll libmono-system4.0-cil libmono-system-core4.0-cil
  python3 valgrind
)

missing=()
for pkg in "${APT_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
# Node.js brings its own npm; install Debian's only where there is no node at all.
if ! command -v node >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Test peers written for Node.js keep their package-lock.json beside them.
while IFS= read -r lock; do
  dir=$(dirname "$lock")
  stamp="$dir/node_modules/.setup-stamp"
  if [ ! -f "$stamp" ] || [ "$lock" -nt "$stamp" ]; then
    echo "setup: npm ci in $dir"
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
    touch "$stamp"
  fi
done < <(find . -name package-lock.json -not -path '*/node_modules/*' -not -path './build/*' | sort)
