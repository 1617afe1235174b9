# Rosenbrock's banana function on the box [-2,2]^2; its minimum is 0 at (1, 1).
# rosenbrock.nl is this model as AMPL writes it (text format).
var x {1..2} >= -2, <= 2;

minimize banana: 100 * (x[2] - x[1]^2)^2 + (1 - x[1])^2;
