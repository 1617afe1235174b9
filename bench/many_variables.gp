# many_variables.png from many_variables.dat:
#   gnuplot -e "dir='bench/results'" bench/many_variables.gp
# Each block of the data is one series, its first line the series' name.
set terminal pngcairo size 1200,700 font ",10" noenhanced
set output dir."/many_variables.png"
set title "Own work per evaluation against n (Rastrigin over 0 <= x <= 10; shapes as in many_variables.md)"
set logscale xy
set xlabel "variables n"
set ylabel "microseconds per evaluation (log scale)"
set xtics (50, 100, 200, 500, 1000)
set xrange [40:1200]
set grid
set key outside right top
stats dir."/many_variables.dat" nooutput
plot for [i=0:STATS_blocks-1] dir."/many_variables.dat" index i using 1:2 \
       with linespoints title columnheader(1), \
     dir."/many_variables.dat" index 0 every ::1 using 1:3 with lines dt 2 lw 2 lc rgb "black" \
       title "ASL, one evaluation"
