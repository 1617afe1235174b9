# quality_many.png from quality_many_profile.tsv:
#   gnuplot -e "dir='bench/results'" bench/quality_many.gp
set terminal pngcairo size 1200,900 font ",10" noenhanced
set output dir."/quality_many.png"
set logscale x
set grid
set yrange [0:1]
set xlabel "evaluations"
set ylabel "share of (problem, seed) runs solved"
set key top left
set multiplot layout 2,2 title "50 to 500 variables: solved within k evaluations (|f - f*| <= 1e-4 max(1, |f*|))"
names = "ostrel_restarts ostrel_solved_restarts DIRECT_L CRS2_LM ISRES ESCH MLSL_BOBYQA dual_annealing_penalty"
k = words(names)
do for [g=0:3] {
  set title word("all bounded linear equality", g + 1)." problems"
  plot for [s=1:k] dir."/quality_many_profile.tsv" using 1:(column(1 + k * g + s)) with lines \
       lw (s <= 2 ? 3 : 1.5) title word(names, s)
}
unset multiplot
