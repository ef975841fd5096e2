#!/bin/sh
# Runs a Windows program under Wine for ctest and returns its exit status. Its output goes
# through a file and is printed once the program has ended: a Wine helper process left behind
# (a console host, say) may keep the output open, and ctest would then wait for it forever.
sortie=$(mktemp "${TMPDIR:-/tmp}/talmek-wine.XXXXXX")
wine "$@" >"$sortie" 2>&1 </dev/null
statut=$?
cat "$sortie"
rm -f "$sortie"
exit $statut
