# profile.png from profile.tsv: gnuplot -e "dir='bench/results'" bench/profile.gp
set terminal pngcairo size 1500,520 font ",10" noenhanced
set output dir."/profile.png"
set logscale x
set grid
set yrange [0:1]
set xlabel "evaluations"
set ylabel "share of (problem, seed) runs solved"
set key top left
# Nine solvers: the ninth line gets a colour of its own instead of the first one's.
set linetype 9 lc rgb "#8c564b"
set linetype cycle 9
set multiplot layout 1,3 title "Data profiles: solved within k evaluations (|f - f*| <= 1e-4 max(1, |f*|))"
names = "ostrel ostrel_restarts DIRECT_L CRS2_LM ISRES ESCH MLSL_BOBYQA dual_annealing differential_evolution"
k = words(names)
do for [g=0:2] {
  set title word("all bounded linear", g + 1)." problems"
  plot for [s=1:k] dir."/profile.tsv" using 1:(column(1 + k * g + s)) with lines \
       lw (s == 2 ? 3 : 1.5) title word(names, s)
}
unset multiplot
