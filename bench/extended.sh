#!/usr/bin/env bash
# bench/extended.sh: the instructions of pobeda, pobeda-sci and schools under
# callgrind, the x87 build (build/default) beside the software-core build
# (build/soft-extended), in one folder with an empty environment, and their
# ratio. Build both first:
#   cmake --workflow --preset default && cmake --workflow --preset soft-extended
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
x87=$root/build/default/bin
core=$root/build/soft-extended/bin
for program in pobeda pobeda-sci schools; do
  [ -x "$x87/$program" ] && [ -x "$core/$program" ] || {
    echo "build both first: cmake --workflow --preset default && cmake --workflow --preset soft-extended" >&2
    exit 1
  }
done
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
instructions() {
  (cd "$folder" && env -i valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" 2>&1 |
    sed -n 's/.*Collected : //p')
}
row() {
  local a b
  a=$(instructions "$x87/$1")
  b=$(instructions "$core/$1")
  rm -f "$folder/pobeda.out" "$folder/schools.out"
  printf '%-12s %-18s %9s %9s  %s\n' "$1" "$2" "$a" "$b" "$(awk "BEGIN { printf \"%.3f\", $b / $a }")"
}
printf '%-12s %-18s %9s %9s  %s\n' program input x87 core ratio
for input in "1 2 3 4" "9901 9901 0 0" "32767 32767 0 0"; do
  printf '%s' "$input" >"$folder/pobeda.in"
  row pobeda "$input"
  row pobeda-sci "$input"
done
rm -f "$folder/pobeda.in"
cp "$root/examples/schools/schools.in" "$folder/"
row schools "the example"
