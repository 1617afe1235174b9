# The six-hump camel back: a bounded function with six local minima. Two of
# them are global, f = -1.031628 at (0.089842, -0.712656) and at
# (-0.089842, 0.712656); a method that only goes downhill ends in whichever
# valley it starts in. camel.nl is this model in AMPL's text format.
var x >= -3, <= 3;
var y >= -2, <= 2;

minimize camel: (4 - 2.1 * x^2 + x^4 / 3) * x^2 + x * y + (-4 + 4 * y^2) * y^2;
