# mpi.png from mpi.dat: gnuplot -e "dir='bench/results'" bench/mpi.gp
set terminal pngcairo size 1300,520 font ",10" noenhanced
set output dir."/mpi.png"
set datafile separator "\t"
set datafile missing "nan"
set grid
set multiplot layout 1,2 title "On K processes of one machine: ostrel-mpi's ranks beside threads=K, in the middle of a run and over a whole long one (medians)"
set xlabel "processes K"
set ylabel "speed-up over ostrel alone"
set xtics (1, 2, 4, 8)
set key top left
do for [i=0:1] {
  set title (i == 0 ? "long sum, 1 ms an evaluation" : "simulation's stand-in, 20 ms an evaluation")
  plot dir."/mpi.dat" index i using 1:2 with linespoints lw 3 lc rgb "black" title "machine ceiling", \
       "" index i using 1:6 with lines dt 2 lw 2 lc rgb "gray40" title "0.85 K", \
       "" index i using 1:3 with linespoints lw 2 lc 1 title "threads=K", \
       "" index i using 1:4 with linespoints lw 2 lc 2 title "K ranks", \
       "" index i using 1:5 with points pt 7 ps 1.5 lc 3 title "2 ranks x threads=4", \
       "" index i using 1:7 with linespoints dt 3 lw 2 lc 2 title "K ranks, whole long run"
}
unset multiplot
