#!/usr/bin/env bash
# Static checks of the project's own sources: clang-tidy (checks in .clang-tidy)
# and cppcheck. Any finding fails. Needs a build folder with
# compile_commands.json (the Makefile's build target makes one).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
modules="core pattern population ellipsoid reduction presolve local optimizer solve api driver"
sources=$(for m in $modules; do git ls-files "$m/*.cpp"; done)

echo "== clang-tidy"
report=$(mktemp)
trap 'rm -f "$report"' EXIT
status=0
echo "$sources" | xargs -P "$(nproc)" -n 2 clang-tidy -p "$build" --quiet >"$report" 2>&1 || status=1
grep -v -E '^[0-9]+ warnings?( and [0-9]+ errors?)? generated\.$' "$report" || true
[ "$status" -eq 0 ] || { echo "lint: clang-tidy found problems"; exit 1; }

echo "== library output"
# The library says what it has to say through the run's messages: only the
# console solver writes to the standard streams.
library="core pattern population ellipsoid reduction local optimizer solve api"
if git grep -n -E '(\b(printf|puts|fprintf|fputs|perror)\s*\()|std::(cout|cerr|clog)\b' -- $library; then
  echo "lint: library code writes to a standard stream; say it through the run's messages"
  exit 1
fi

echo "== cppcheck"
cppcheck --quiet --enable=warning,performance,portability --std=c++17 --language=c++ \
  --error-exitcode=1 --inline-suppr -I . --suppress=missingIncludeSystem \
  $modules
echo "lint: clean"
