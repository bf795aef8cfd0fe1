#!/usr/bin/env bash
# Writes the deep and long conditions into the folder given, at the sizes that once overflowed
# the stack or filled a message box with the whole text.
set -euo pipefail
cd "$1"
perl -e 'print "ABS(" x 100000' > gen-deep-abs
perl -e 'print "{" x 100000' > gen-deep-braces
perl -e 'print "CHECK(" x 100000' > gen-deep-check
perl -e 'print "(" x 1000000' > gen-deep-parens
perl -e 'print "CHECK(1) & " x 95000, "\$"' > gen-long-message
