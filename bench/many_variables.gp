# many_variables.png from many_variables.dat:
#   gnuplot -e "dir='bench/results'" bench/many_variables.gp
# Each block of the data is one series, its first line the keywords; the
# fourth column is the shape's place in bench/many_variables.cpp's kShapes,
# and each shape has a panel of its own, in that order.
set terminal pngcairo size 1500,900 font ",10" noenhanced
set output dir."/many_variables.png"
data = dir."/many_variables.dat"
set datafile columnheaders
stats data nooutput
blocks = STATS_blocks
array shape_of[blocks]
do for [i = 1:blocks] {
  stats data index (i - 1) using 4 nooutput
  shape_of[i] = int(STATS_min)
}
array first[6]
array last[6]
do for [k = 1:6] { first[k] = 0; last[k] = -1 }
do for [i = 1:blocks] {
  k = shape_of[i] + 1
  if (first[k] == 0) { first[k] = i }
  last[k] = i
}
array title_of[6] = ["bounds only", "budget row sum x = 100", "budget row sum x = 5 n", \
                     "n/20 equalities", "n/4 rows", "60 rows at n = 200"]
set multiplot layout 2, 3 title "Own work per evaluation against n (Rastrigin over 0 <= x <= 10; shapes as in many_variables.md)"
set logscale xy
set xlabel "variables n"
set ylabel "microseconds per evaluation"
set xtics (50, 100, 200, 500, 1000)
set xrange [40:1200]
set yrange [0.1:500]
set grid
set key left top font ",8"
do for [k = 1:6] {
  set title title_of[k]
  if (last[k] >= first[k] && first[k] > 0) {
    plot for [i = first[k]:last[k]] data index (i - 1) using 1:2 with linespoints \
           title columnheader(1), \
         data index (first[k] - 1) using 1:3 with linespoints dt 2 lw 2 pt 1 lc rgb "black" \
           title "ASL, one evaluation"
  }
}
unset multiplot
