#!/bin/bash
# The state check fails on the planted file and names exactly its three
# pieces of mutable state.
# Usage: planted_test.sh CHECKER OBJECT...
set -u
checker=$1; shift
out=$("$checker" "$@"); rc=$?
echo "$out"
[ "$rc" -eq 1 ] || { echo "expected exit 1, got $rc"; exit 1; }
for want in 'g_planted$' '::g_plantedBuffer$' 'PlantedText()::text$'; do
    grep -q -- "$want" <<<"$out" || { echo "not named: $want"; exit 1; }
done
if grep -q 'PlantedTable\|PlantedName' <<<"$out"; then echo "a constant was named"; exit 1; fi
[ "$(grep -c '^[^ ]*\.cpp: ' <<<"$out")" -eq 3 ] || { echo "expected three findings"; exit 1; }
