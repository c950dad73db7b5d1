#!/usr/bin/env bash
# Lists what the last CTest run in a build tree skipped, with the reasons the
# tests gave: whole tests (CTest shows them as skipped) and single functions
# or rows of tests that otherwise passed. Prints LABEL (the build folder when
# none is given) and the list, or that nothing was skipped.
#   scripts/skipped-tests.sh BUILD_DIR [LABEL]
set -euo pipefail
log="$1/Testing/Temporary/LastTest.log"
label=${2:-$1}
[ -f "$log" ] || { echo "$label: no test run"; exit 0; }
# Each test's section starts with "N/M Testing: NAME"; QtTest writes a skip
# as "SKIP   : Class::function(row) reason"; CTest notes a whole test skipped
# as "Skip regular expression found".
awk -v label="$label" '
function flush() {
    if (name != "" && reasons != "") {
        printf "  %s%s\n%s", name, (whole ? " (skipped)" : " (partly skipped)"), reasons
        ++found
    }
    name = ""; reasons = ""
}
/^[0-9]+\/[0-9]+ Testing: / { flush(); name = $3; whole = 0; split("", seen); next }
/^SKIP   : / {
    line = $0; sub(/^SKIP   : /, "", line)
    if (!(line in seen)) { seen[line] = 1; reasons = reasons "      " line "\n" }
    next
}
/^Skip regular expression found/ { whole = 1 }
BEGIN { print label }
END { flush(); if (!found) print "  nothing skipped" }
' "$log"
