# nonlinear.png from nonlinear.dat: gnuplot -e "dir='bench/results'" bench/nonlinear.gp
set terminal pngcairo size 1000,520 font ",10" noenhanced
set output dir."/nonlinear.png"
set datafile separator "\t"
set title "Published problems with nonlinear constraints: share of runs solved per solver"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.8 border -1
set boxwidth 0.9
set yrange [0:100]
set ytics 10
set format y "%.0f%%"
set ylabel "runs solved"
set grid ytics
set key top right
set xtics rotate by -20 left
plot dir."/nonlinear.dat" using ($2*100):xtic(1) title "2,000 evaluations" lc rgb "#88aadd", \
     "" using ($3*100) title "20,000 evaluations" lc rgb "#2255aa"
