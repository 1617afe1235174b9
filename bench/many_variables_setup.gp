# many_variables_setup.png from many_variables_setup.dat:
#   gnuplot -e "dir='bench/results'" bench/many_variables_setup.gp
# Columns: n, seconds before, seconds after (medians, side by side in one run).
set terminal pngcairo size 900,600 font ",10" noenhanced
set output dir."/many_variables_setup.png"
set title "First swarm's set-up on sum x = 100, 0 <= x <= 10 (reduction=1 maxf=0, whole process)"
set logscale xy
set xlabel "variables n"
set ylabel "seconds (log scale)"
set xtics (250, 500, 1000)
set xrange [200:1200]
set grid
set key left top
plot dir."/many_variables_setup.dat" using 1:2 with linespoints title "before (6abc4ee)", \
     dir."/many_variables_setup.dat" using 1:3 with linespoints title "after: a collapse of the steps ends the stalled run"
