#!/usr/bin/env bash
# Installs, from Debian packages, whatever the build and the tests need and the
# machine lacks. Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake make pkg-config
  libamplsolver-dev
  libopenblas-serial-dev gfortran
  libgtest-dev libbenchmark-dev
  clang-tidy cppcheck valgrind
  # the Python module, for Debian's python3, and its tests
  python3-dev python3-pybind11 python3-numpy python3-pytest
  # ostrel-mpi and its tests
  libopenmpi-dev openmpi-bin
)
# `install-deps.sh bench` (make bench) also brings NLopt, the benchmark's
# points of comparison, SciPy's global optimizers (called through ctypes), and
# gnuplot for its pictures.
if [ "${1:-}" = bench ]; then
  packages+=(libnlopt-dev gnuplot-nox python3-scipy)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
