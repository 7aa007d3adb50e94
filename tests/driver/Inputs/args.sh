#!/bin/sh
# Test stand-in for a pass: appends one line to $ARGS_OUT with every word in
# angle brackets.
for a in "$@"; do printf '<%s>' "$a"; done >> "$ARGS_OUT"
echo >> "$ARGS_OUT"
