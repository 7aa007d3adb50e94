#!/bin/bash
# hexword.sh FILE ADDRESS: the program word at ADDRESS (hexadecimal, in
# program-counter units) of the Intel hex file FILE, as six upper-case
# hexadecimal digits; status 1 when no data record holds it. A program
# address is two bytes of the file: the word's three bytes, low first, and a
# phantom byte.
file=$1
want=$((0x$2 * 2))
base=0
while IFS= read -r line; do
  line=${line%$'\r'}
  count=$((0x${line:1:2}))
  start=$((base + 0x${line:3:4}))
  case ${line:7:2} in
    04) base=$((0x${line:9:4} << 16)) ;;
    00)
      if ((want >= start && want + 3 <= start + count)); then
        at=$(((want - start) * 2 + 9))
        echo "${line:at+4:2}${line:at+2:2}${line:at:2}" | tr a-f A-F
        exit 0
      fi
      ;;
  esac
done <"$file"
exit 1
