#!/bin/sh
# Regenerates the sample templates: our own copies under dist/template, and the template that
# LibreOffice makes from the flat OpenDocument form of sample A, which the tests open as a
# peer-written file. Run from the repository root after building (cmake --build build).
set -eu
tool=build/root/bin/vexa_template
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$tool" samples "$out"
cp "$out"/*.xls dist/template/
cp "$out/A_季报.fods" engine/tests/data/
timeout 600 soffice -env:UserInstallation=file://"$out/profile" --headless \
    --convert-to xls --outdir "$out/lo" "$out/A_季报.fods" >/dev/null
cp "$out/lo/A_季报.xls" engine/tests/data/A_季报_libreoffice.xls
