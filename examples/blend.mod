# Blending three crude stocks into 60 to 80 tons of fuel at least cost.
# The price of a stock rises with the amount bought (a markup per ton on
# every ton), the blend may hold at most 1% sulphur, and the cracking unit
# has 30 hours. The cheapest blend buys 280/11, 80/11 and 300/11 tons
# (25.4545, 7.2727, 27.2727) for 1660.0992: the demand, sulphur and cracker
# rows are all active there. blend.nl is this model in AMPL's text format.
set STOCK ordered;
param price {STOCK} > 0;      # per ton, for the first ton
param markup {STOCK} >= 0;    # the cost of s grows by markup[s] * buy[s]^2
param supply {STOCK} > 0;     # tons on offer
param sulphur {STOCK} >= 0;   # percent
param cracking {STOCK} >= 0;  # hours of the cracking unit per ton

var buy {s in STOCK} >= 0, <= supply[s];

minimize cost: sum {s in STOCK} (price[s] * buy[s] + markup[s] * buy[s]^2);

subject to demand: 60 <= sum {s in STOCK} buy[s] <= 80;                    # a range: two rows
subject to quality: sum {s in STOCK} sulphur[s] * buy[s] <= 1.0 * sum {s in STOCK} buy[s];
subject to cracker: sum {s in STOCK} cracking[s] * buy[s] <= 30;           # capacity

data;
param:     price  markup  supply  sulphur  cracking :=
  light      30    0.05     40      0.5      0.6
  sour       18    0.08     50      2.0      0.9
  medium     24    0.10     30      1.2      0.3 ;
