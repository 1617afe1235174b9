#!/usr/bin/env bash
# Runs the built `ostrel` under valgrind's memcheck on a bounded and a
# linearly constrained problem (tests/hardening/fixtures): any invalid read or
# write, any use of an uninitialised value and any block definitely lost fails,
# and so does a run that does not end normally.
#
#   scripts/memcheck.sh path/to/ostrel [OSTREL_SANITIZE]
#
# valgrind cannot run a binary built with AddressSanitizer: with the second
# argument ON (the build's OSTREL_SANITIZE setting) nothing runs, and neither
# does it on a machine without valgrind (scripts/install-deps.sh installs it).
set -euo pipefail
binary=$(realpath "$1")
fixtures="$(cd "$(dirname "$0")/.." && pwd)/tests/hardening/fixtures"

case "${2:-OFF}" in
  ON | on | TRUE | true | YES | yes | 1)
    echo "memcheck: skipped: valgrind cannot run a sanitizer build"
    exit 0
    ;;
esac
if ! command -v valgrind >/dev/null; then
  echo "memcheck: skipped: valgrind is not installed"
  exit 0
fi

# valgrind does not emulate every AVX-512 instruction, and OpenBLAS picks its
# SkylakeX kernels on such processors: the baseline x86-64 kernels, which
# every x86-64 machine has, keep the check about the solver's own memory.
if [ "$(uname -m)" = x86_64 ]; then
  export OPENBLAS_CORETYPE=Prescott
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for stub in box polytope; do
  cp "$fixtures/$stub.nl" "$work/"
  echo "== memcheck: $stub"
  status=0
  (cd "$work" && valgrind --quiet --error-exitcode=1 --leak-check=full \
     --errors-for-leak-kinds=definite --show-leak-kinds=definite \
     "$binary" "$stub" -AMPL iprint=0) || status=$?
  # Status 1 is valgrind's finding (or a run that ended early); anything else
  # but 0 is the solver's own failure.
  if [ "$status" -ne 0 ]; then
    echo "memcheck: $stub: exit status $status"
    failed=1
  fi
done
[ "$failed" -eq 0 ] && echo "memcheck: clean"
exit "$failed"
