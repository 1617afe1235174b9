#!/usr/bin/env bash
# The Python module beside SciPy (bench/python_bench.py), with Debian's
# python3 and the module of the build folder BUILD (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
PYTHONPATH="$build/python" exec /usr/bin/python3 bench/python_bench.py "$@"
