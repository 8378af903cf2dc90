#!/bin/sh
# no_qt.sh PROGRAM... [--with-qt DIALOG]: fails when ldd shows a Qt library
# in one of the command-line PROGRAMs, or none in the DIALOG executable.
set -u
status=0
want_qt=false
for f in "$@"; do
    if [ "$f" = --with-qt ]; then
        want_qt=true
        continue
    fi
    libs=$(ldd "$f") || { echo "ldd $f failed"; status=1; continue; }
    qt=$(printf '%s\n' "$libs" | grep 'libQt' || true)
    if $want_qt && [ -z "$qt" ]; then
        echo "$f: no Qt library (the dialog executable should link Qt 6 Widgets)"
        status=1
    elif ! $want_qt && [ -n "$qt" ]; then
        echo "$f links Qt:"
        printf '%s\n' "$qt"
        status=1
    fi
done
exit $status
