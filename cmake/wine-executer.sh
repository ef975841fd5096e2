#!/bin/sh
# Runs a Windows program under Wine for ctest and returns its exit status. Its output goes
# through a file and is printed once the program has ended: a Wine helper process left behind
# (a console host, say) may keep the output open, and ctest would then wait for it forever.
# A start that fails before the program writes anything at all (Wine's loader on a busy machine)
# is tried once more; a program that ran and failed is never retried.
sortie=$(mktemp "${TMPDIR:-/tmp}/talmek-wine.XXXXXX")
for essai in 1 2; do
  wine "$@" >"$sortie" 2>&1 </dev/null
  statut=$?
  if [ "$statut" -eq 0 ] || [ -s "$sortie" ] || [ "$essai" -eq 2 ]; then break; fi
  echo "(Wine : démarrage sans aucune sortie, statut $statut ; nouvel essai)"
done
cat "$sortie"
rm -f "$sortie"
exit $statut
