#!/bin/bash
# concurrent.sh DRIVER ROUNDS WORDS...: builds blink.c and data.c one after
# the other, keeping the results as references, then ROUNDS times both at
# once in the same directory; every concurrent result must equal its
# reference. WORDS are given to every build.
set -u
driver=$1 rounds=$2
shift 2
for p in blink data; do
  "$driver" --chip=30F6014 -Q "$@" $p.c > $p.seq.txt 2>&1 || { echo "sequential $p failed"; cat $p.seq.txt; exit 1; }
  for ext in hex crf; do [ -e $p.$ext ] && mv $p.$ext $p.$ext.ref; done
done
bad=0
for i in $(seq "$rounds"); do
  "$driver" --chip=30F6014 -Q "$@" blink.c > blink.out 2>&1 & a=$!
  "$driver" --chip=30F6014 -Q "$@" data.c > data.out 2>&1 & b=$!
  wait $a; sa=$?
  wait $b; sb=$?
  for p in blink data; do
    for ext in hex crf; do
      [ -e $p.$ext.ref ] || continue
      if ! cmp -s $p.$ext $p.$ext.ref; then echo "round $i: $p.$ext differs"; bad=1; fi
    done
  done
  if [ $sa -ne 0 ] || [ $sb -ne 0 ]; then echo "round $i: status $sa $sb"; cat blink.out data.out; bad=1; fi
done
[ $bad -eq 0 ] && echo "all $rounds rounds alike"
exit $bad
