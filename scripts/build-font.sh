#!/usr/bin/env bash
# The font step of `npm run build`: web/public/fonts/Figtree.ttf, one TrueType variable file
# (weights 300-900, upright), made from the variable woff2 files of @fontsource-variable/figtree
# with Debian's woff2_decompress; the Latin and Latin-extended subsets are merged with Debian's
# python3-fonttools when it is installed, else the Latin subset alone is shipped. The font's
# licence (SIL OFL 1.1) is copied beside it. Nothing here is committed: web/public/fonts/ is
# ignored by git. Skips the work when the outputs are newer than the package's files.
set -euo pipefail
cd "$(dirname "$0")/.."

pkg=node_modules/@fontsource-variable/figtree
latin="$pkg/files/figtree-latin-wght-normal.woff2"
ext="$pkg/files/figtree-latin-ext-wght-normal.woff2"
out_dir=web/public/fonts
out="$out_dir/Figtree.ttf"

for file in "$latin" "$ext" "$pkg/LICENSE"; do
  [ -f "$file" ] || { echo "build-font: $file is missing (run npm ci)" >&2; exit 1; }
done
if ! command -v woff2_decompress >/dev/null; then
  echo "build-font: woff2_decompress is missing (Debian package woff2; run scripts/setup.sh)" >&2
  exit 1
fi

if [ -f "$out" ] && [ -f "$out_dir/OFL.txt" ] && [ "$out" -nt "$latin" ] && [ "$out" -nt "$ext" ] \
  && [ "$out" -nt scripts/build-font.py ] && [ "$out" -nt "$0" ]; then
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$latin" "$work/latin.woff2"
cp "$ext" "$work/latin-ext.woff2"
woff2_decompress "$work/latin.woff2" >/dev/null
woff2_decompress "$work/latin-ext.woff2" >/dev/null

mkdir -p "$out_dir"
if /usr/bin/python3 -c "import fontTools" 2>/dev/null; then
  /usr/bin/python3 scripts/build-font.py "$work/latin.ttf" "$work/latin-ext.ttf" "$work/Figtree.ttf"
else
  echo "build-font: python3-fonttools is missing; shipping the Latin subset alone" >&2
  cp "$work/latin.ttf" "$work/Figtree.ttf"
fi
mv "$work/Figtree.ttf" "$out"
cp "$pkg/LICENSE" "$out_dir/OFL.txt"
