#!/bin/sh
# Builds the Debian packages cadastro, cadastro-gui and cadastro-gis from this tree, installs
# them on this machine and checks the installed suite: the sample job through
# the installed programs, no Qt in the command-line programs, the manual pages,
# lintian and desktop-file-validate. The packages end up in out/packages/.
# usage: tools/package.sh [--no-install]   (--no-install: build and lint only)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
install=1
[ "${1:-}" = "--no-install" ] && install=0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get update
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
    dpkg-dev debhelper fakeroot lintian desktop-file-utils man-db \
    g++ cmake ninja-build qt6-base-dev libgl-dev libgdal-dev libsqlite3-dev scdoc

# Build from a copy of the tree (tracked and untracked files, not the build
# folders), so that dpkg-buildpackage writes its results outside the clone.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
version=$(dpkg-parsechangelog -l debian/changelog -S Version)
src=$work/cadastro-$version
mkdir "$src"
# One tar reads the whole list: xargs would split a long list into several
# archives, and the reading tar stops at the end of the first.
git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -xf - -C "$src"
(cd "$src" && DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" dpkg-buildpackage -us -uc -b)
rm -rf out/packages
mkdir -p out/packages
cp "$work"/*.deb "$work"/*.changes "$work"/*.buildinfo out/packages/
ls -l out/packages

status=0
fail() { echo "FAIL: $*" >&2; status=1; }

lintian --fail-on error --info out/packages/*.changes || fail "lintian reports errors"
for deb in out/packages/cadastro-gui_*.deb; do
    x=$work/gui
    mkdir -p "$x"
    dpkg-deb -x "$deb" "$x"
    desktop-file-validate "$x"/usr/share/applications/*.desktop || fail "desktop-file-validate"
    n=$(find "$x/usr/share/applications" -name "*.desktop" | wc -l)
    [ "$n" -eq 6 ] || fail "cadastro-gui has $n desktop entries, not 6"
done
# The command-line package must not pull Qt in.
# vexo2gpkg, gpkg2vexo and their GDAL are in cadastro-gis only.
dpkg-deb -f out/packages/cadastro_*.deb Depends | grep -qi gdal && fail "cadastro depends on GDAL"
dpkg-deb -f out/packages/cadastro-gis_*.deb Depends | grep -qi libgdal || fail "cadastro-gis does not depend on libgdal"
dpkg-deb -f out/packages/cadastro_*.deb Depends | grep -qi qt && fail "cadastro depends on Qt: $(dpkg-deb -f out/packages/cadastro_*.deb Depends)"

if [ $install -eq 1 ]; then
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --reinstall "$top"/out/packages/cadastro_*.deb "$top"/out/packages/cadastro-gui_*.deb \
        "$top"/out/packages/cadastro-gis_*.deb
    for p in puntos textos tramos superficies atributos QUIRAN PonRotulos; do
        path=$(command -v "$p") || { fail "$p is not on PATH"; continue; }
        if ldd "$path" | grep -i 'libqt'; then fail "$path links Qt"; fi
        man -w "$p" >/dev/null || fail "no manual page for $p"
    done
    for p in vexo2gpkg gpkg2vexo; do
        man -w "$p" >/dev/null || fail "no manual page for $p"
        "$p" --version >/dev/null || fail "$p does not run"
    done
    [ -x /usr/libexec/cadastro/cadastro-dialogo ] || fail "the dialog executable /usr/libexec/cadastro/cadastro-dialogo is not installed"
    sh "$top/tools/installed_check.sh" || fail "the sample job through the installed programs"
fi
[ $status -eq 0 ] && echo "packages built, installed and checked"
exit $status
