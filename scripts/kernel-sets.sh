#!/usr/bin/env bash
# Runs the numerical test programs under every OpenBLAS kernel set that this
# processor can execute, besides the one OpenBLAS picks by itself (which the
# main test run used). The kernels sum in different orders, so a test whose
# bound is a rounding accident of one of them fails here.
#
#   scripts/kernel-sets.sh [BUILD]
#
# The build links Debian's serial OpenBLAS (built for every x86-64 kernel set
# and chosen by OPENBLAS_CORETYPE at start-up). Forcing a set the processor
# lacks the instructions for ends in SIGILL, so each set names the cpuid
# flags its kernels use (read from the archive's disassembly); a set whose
# flags /proc/cpuinfo does not list is skipped with a line saying so, as is
# one that the library itself does not run under its own name.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
suites="core ellipsoid reduction presolve local pattern population optimizer"

# kernel set : cpuid flags its kernels need (pni is SSE3)
kernel_sets="
Prescott:pni
Atom:pni ssse3
Core2:pni ssse3
Penryn:pni ssse3 sse4_1
Dunnington:pni ssse3 sse4_1
Nehalem:pni ssse3 sse4_1 sse4_2
Opteron:3dnow
Opteron_SSE3:3dnow pni
Barcelona:pni
Bobcat:pni ssse3
Nano:pni ssse3
Sandybridge:avx
Bulldozer:avx fma4
Piledriver:avx fma4 fma
Steamroller:avx fma4 fma
Excavator:avx fma4 fma
Haswell:avx2 fma
Zen:avx2 fma
SkylakeX:avx512f avx512cd avx512bw avx512dq avx512vl
Cooperlake:avx512f avx512cd avx512bw avx512dq avx512vl avx512_bf16
"

if [ "$(uname -m)" != x86_64 ]; then
  echo "kernel sets: not an x86-64 machine, only the default kernels were tested"
  exit 0
fi
cpu_flags=" $(grep -m1 '^flags' /proc/cpuinfo | cut -d: -f2) "
probe="$build/tests/core/core_tests"

# The kernel set OpenBLAS runs in the current environment, as it reports it.
running_set() {
  OPENBLAS_VERBOSE=2 "$probe" --gtest_list_tests 2>&1 >/dev/null | sed -n 's/^Core: //p' | head -n 1
}

default_set=$(running_set)
echo "== the numerical suites under the other OpenBLAS kernel sets (the default here: $default_set)"
passed=0
failed=0
log=$(mktemp)
trap 'rm -f "$log"' EXIT
while IFS=: read -r set flags; do
  [ -n "$set" ] || continue
  missing=""
  for flag in $flags; do
    case "$cpu_flags" in *" $flag "*) ;; *) missing="$missing $flag" ;; esac
  done
  if [ -n "$missing" ]; then
    echo "-- $set: skipped, the processor lacks$missing"
    continue
  fi
  reported=$(OPENBLAS_CORETYPE=$set running_set)
  if [ "$reported" != "$set" ]; then
    echo "-- $set: skipped, this OpenBLAS runs ${reported:-no} kernels for it"
    continue
  fi
  if [ "$set" = "$default_set" ]; then
    echo "-- $set: skipped, the default kernels"
    continue
  fi
  line="-- $set:"
  for suite in $suites; do
    if OPENBLAS_CORETYPE=$set "$build/tests/$suite/${suite}_tests" --gtest_brief=1 >"$log" 2>&1; then
      line="$line $suite"
      passed=$((passed + 1))
    else
      echo "$line"
      echo "OPENBLAS_CORETYPE=$set $build/tests/$suite/${suite}_tests failed:"
      cat "$log"
      line="-- $set (continued):"
      failed=$((failed + 1))
    fi
  done
  echo "$line"
done <<<"$kernel_sets"
echo "kernel sets: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
