#!/usr/bin/env bash
# Runs the whole benchmark suite on a built tree and writes bench/results/:
# `make bench` builds build/ and then calls this. bench/README.md says what
# each result means. Usage: bench/run.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
results=bench/results
work=$build/bench-work
jobs=${JOBS:-$(nproc)}

# shellcheck source=/dev/null
source "$build/bench/programs.sh"  # written by CMake: where each program is
if [ -z "$clock" ] || [ -z "$quality" ]; then
  echo "bench: needs the tests' fixed clock and NLopt (configure with BUILD_TESTING=ON, install libnlopt-dev)" >&2
  exit 1
fi
mkdir -p "$results" "$work"
start=$SECONDS

echo "== 1. overhead: ostrel beside its evaluations alone"
"$overhead" --ostrel "$ostrel" --evaluate "$evaluate" --own-work "$own_work" --clock "$clock" \
  --work "$work/overhead" --results "$results" --repetitions 5

echo "== 2. growth: microbenchmarks of the optimizer's steps"
"$growth" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_min_time=0.1 --report="$results" >"$work/growth.log" 2>&1

echo "== 1b. own work per evaluation against n, bounds and a budget equality"
"$many_variables" --own-work "$own_work" --work "$work/many_variables" --results "$results" >/dev/null

echo "== 2b. the equality reduction's cost per evaluation"
mkdir -p "$work/reduction"
"$reduction" "$work/reduction" "$results" >/dev/null
"$reduction_setup" --ostrel "$ostrel" --work "$work/reduction" --results "$results" >/dev/null

echo "== 3. quality: the catalogue, ostrel beside NLopt and SciPy"
rm -rf "$work/quality"
"$quality" --ostrel "$ostrel" --clock "$clock" --probe "$probe" \
  --scipy bench/scipy_solve.py --asl-eval "$asl_eval" --python /usr/bin/python3 \
  --work "$work/quality" --results "$results" --jobs "$jobs" --seeds 10 --budget 2000

echo "== 3. quality, the mixed-integer catalogue: ostrel integer=1 beside SciPy"
rm -rf "$work/quality_integer"
"$quality" --ostrel "$ostrel" --clock "$clock" --probe "$probe" \
  --scipy bench/scipy_solve.py --asl-eval "$asl_eval" --python /usr/bin/python3 \
  --work "$work/quality_integer" --results "$results" --jobs "$jobs" --seeds 10 --budget 2000 \
  --catalogue integer

echo "== 3. quality, the catalogue of 50 to 500 variables: ostrel restarts=1000 beside NLopt and SciPy"
rm -rf "$work/quality_many"
"$quality" --ostrel "$ostrel" --clock "$clock" --probe "$probe" \
  --scipy bench/scipy_solve.py --asl-eval "$asl_eval" --python /usr/bin/python3 \
  --work "$work/quality_many" --results "$results" --jobs "$jobs" --seeds 3 --budget 20000 \
  --catalogue many

echo "== 3b. quality with nonlinear constraints kept, ostrel beside SciPy and NLopt"
rm -rf "$work/nonlinear"
"$nonlinear" --ostrel "$ostrel" --work "$work/nonlinear" --results "$results" --jobs "$jobs" --seeds 5 \
  --solvers all --scipy bench/scipy_nonlinear.py --asl-eval "$asl_eval" --python /usr/bin/python3 >/dev/null

echo "== 4. parallel: the block evaluator on 2, 4 and 8 workers"
"$parallel" --work "$work/parallel" --results "$results" --repetitions 5

echo "== 5. limits: time to stop and address space on large problems"
"$limits" --ostrel "$ostrel" --work "$work/limits" --results "$results"
echo "== 6. the Python module beside SciPy's global optimizers"
bash bench/run_python.sh "$build" --jobs "$jobs" --out "$results" >"$work/python.log"

plots="overhead many_variables growth profile quality_many nonlinear parallel"
if [ -n "$mpi_bench" ]; then
  echo "== 7. ostrel-mpi: ranks beside threads on this machine"
  "$mpi_bench" --ostrel "$ostrel" --ostrel-mpi "$ostrel_mpi" --mpirun "$mpirun" --clock "$clock" \
    --simulation "$simulation" --work "$work/mpi" --results "$results" --repetitions 2
  plots="$plots mpi"
fi

echo "== pictures"
for plot in $plots; do
  gnuplot -e "dir='$results'" "bench/$plot.gp"
done
echo "bench: results in $results/ after $((SECONDS - start)) s"
