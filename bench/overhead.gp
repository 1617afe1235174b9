# overhead.png from overhead.tsv: gnuplot -e "dir='bench/results'" bench/overhead.gp
set terminal pngcairo size 1000,520 font ",10" noenhanced
set output dir."/overhead.png"
set title "ostrel's CPU time over the evaluations alone (median ratios)"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.8 border -1
set boxwidth 0.9
set logscale y
set yrange [0.5:*]
set ylabel "ratio (log scale)"
set xtics rotate by -35 scale 0
set grid ytics
set key top left
set arrow from graph 0, first 1 to graph 1, first 1 nohead dt 2 lc rgb "black"
set arrow from graph 0, first 2 to graph 1, first 2 nohead dt 3 lc rgb "red"
plot dir."/overhead.tsv" using 2:xtic(1) title "per evaluation (start left out)", \
     "" using 3 title "whole runs"
