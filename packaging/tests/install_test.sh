#!/bin/sh
# `cmake --install` into a staging folder gives the tree the packages ship: the
# listed files, nothing else, every completion link resolving.
# usage: install_test.sh BUILD_DIR MANPAGES DESKTOP DIALOG GIS   (each ON or OFF)
set -eu
build=$1 manpages=$2 desktop=$3 dialog=$4 gis=$5
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" --prefix /usr >"$stage.log" 2>&1 || { cat "$stage.log"; rm -f "$stage.log"; exit 1; }
rm -f "$stage.log"

programs="puntos textos tramos superficies atributos QUIRAN PonRotulos"
{
    for p in $programs; do
        echo "usr/bin/$p"
        echo "usr/share/bash-completion/completions/$p"
        [ "$manpages" = OFF ] || echo "usr/share/man/man1/$p.1"
    done
    for f in README.md LICENSE guia.md lotes.md examples/lotes.sh \
        puntos.png textos.png tramos.png superficies.png atributos.png QUIRAN.png vexo2gpkg.png; do
        echo "usr/share/doc/cadastro/$f"
    done
    if [ "$desktop" = ON ]; then
        for d in puntos textos tramos superficies atributos quiran; do
            echo "usr/share/applications/cadastro-$d.desktop"
        done
        echo "usr/share/icons/hicolor/scalable/apps/cadastro.svg"
    fi
    [ "$dialog" = OFF ] || echo "usr/libexec/cadastro/cadastro-dialogo"
    if [ "$gis" = ON ]; then
        for p in vexo2gpkg gpkg2vexo; do
            echo "usr/bin/$p"
            [ "$manpages" = OFF ] || echo "usr/share/man/man1/$p.1"
        done
    fi
} | sort >"$stage/.want"
(cd "$stage" && find usr \( -type f -o -type l \) | sort) >"$stage/.got"

status=0
if ! diff "$stage/.want" "$stage/.got"; then
    echo "installed tree (>) differs from the shipped list (<)"
    status=1
fi
for p in $programs; do
    f=$stage/usr/share/bash-completion/completions/$p
    [ -f "$f" ] || { echo "completion for $p does not resolve"; status=1; }
    [ ! -L "$f" ] || [ "$(readlink "$f")" = puntos ] || { echo "completion link $p is not relative"; status=1; }
done
[ "$gis" = OFF ] || programs="$programs vexo2gpkg gpkg2vexo"
for p in $programs; do
    [ -x "$stage/usr/bin/$p" ] || { echo "usr/bin/$p is not executable"; status=1; }
done
exit $status
