#!/usr/bin/env bash
# Idempotent set-up behind `make run` and `make test`: installs the Debian packages the project
# needs when one is missing, makes sure npm can install Vite 8, then installs the page's packages.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  build-essential cmake pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  libcurl4-openssl-dev nlohmann-json3-dev libbrotli-dev libsecret-1-dev libssl-dev libidn2-dev
  gnome-keyring libsecret-tools clang libclang-rt-14-dev mingw-w64 wine64
  gstreamer1.0-libav gstreamer1.0-plugins-good
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  xvfb xauth x11-utils libxtst-dev imagemagick dbus dbus-x11 libglib2.0-bin
  woff2 python3-fonttools
  librsvg2-bin icnsutils desktop-file-utils appstream
  chromium
  nodejs npm
)

missing=()
for pkg in "${APT_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    # node/npm may come from elsewhere than Debian; a working command is enough.
    if { [ "$pkg" = nodejs ] && command -v node >/dev/null; } || { [ "$pkg" = npm ] && command -v npm >/dev/null; }; then
      continue
    fi
    missing+=("$pkg")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

npm_major=$(npm --version | cut -d. -f1)
if [ "$npm_major" -lt 11 ]; then
  echo "setup: upgrading npm to 11"
  npm install -g npm@11 >/dev/null
fi

# npm ci only when the lock file changed since the last install.
stamp=node_modules/.setup-stamp
if [ ! -f "$stamp" ] || [ package-lock.json -nt "$stamp" ] || [ package.json -nt "$stamp" ]; then
  npm ci --no-audit --no-fund
  touch "$stamp"
fi
