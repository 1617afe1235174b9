# Pricing two products that compete for the same buyers: raising one price
# loses buyers of that product and sends some of them to the other. The
# profit is largest, 150.75, at the prices 10 and 9.5. A maximisation:
# Ostrel minimises the profit with its sign changed and reports that value.
# pricing.nl is this model in AMPL's text format.
var price {1..2} >= 0, <= 25;

maximize profit:
    (price[1] - 2) * (20 - 2 * price[1] + price[2])     # unit cost 2
  + (price[2] - 3) * (30 - 3 * price[2] + price[1]);    # unit cost 3
