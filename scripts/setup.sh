#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the benchmarks need.
# Idempotent and quiet: packages already present are skipped, and the package lists are
# refreshed once, only when something is missing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # PDF objects, content parsing and the libraries MuPDF links against
  libmupdf-dev libfreetype-dev libharfbuzz-dev libjbig2dec0-dev libopenjp2-7-dev
  libjpeg-dev libmujs-dev libgumbo-dev zlib1g-dev
  # colour management, parallelism, geometry, networking, JSON, crypto
  liblcms2-dev libtbb-dev libagg-dev libboost-dev nlohmann-json3-dev libssl-dev libfmt-dev
  # barcodes and raster codecs
  libzint-dev libpng-dev libtiff-dev libwebp-dev
  # desktop toolkit
  qt6-base-dev qt6-svg-dev libgl-dev
  # fonts for the standard 14 substitutes, output profiles (the tests read them; libgs-common
  # holds Ghostscript's under /usr/share/color/icc/ghostscript)
  fonts-urw-base35 icc-profiles-free libgs-common
  # independent references used by tests and benchmarks
  ghostscript poppler-utils qpdf liblcms2-utils zbar-tools libtiff-tools imagemagick mupdf-tools
  # reading JSON reports in the driver tests
  jq
  # the desktop's PDF integration on Linux: the default application, and its entry checked
  xdg-utils desktop-file-utils
  # a display server for the desktop program's tests
  xvfb xauth
  # driving the viewer's window in its tests; Qt's platform plugins (xcb, offscreen)
  xdotool qt6-qpa-plugins
  # fuzzing
  afl++ gcc-12-plugin-dev
  # Unicode character classes and case mapping (spot colour names)
  libicu-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "setup: installing ${#missing[@]} packages" >&2
  $sudo apt-get update -qq >/dev/null
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Node.js and npm run the MCP end-to-end test with the official TypeScript SDK. Checked by
# command, not package name: a Node.js from another source ships its own npm.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "setup: installing nodejs and npm" >&2
  $sudo apt-get update -qq >/dev/null
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null
fi
