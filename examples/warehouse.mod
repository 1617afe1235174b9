# Where to put a warehouse that serves four customers, so that the tons
# carried times the distance travelled are least. The site may be anywhere:
# x and y have no bounds, so the first swarm is spread around the initial
# guess (5, 5) that the model gives. The best site is (6.372327, 5.429188),
# where the haulage is 404.470033. warehouse.nl is this model in AMPL's text
# format.
set CUSTOMER;
param east {CUSTOMER};
param north {CUSTOMER};
param tons {CUSTOMER} > 0;

var x := 5;
var y := 5;

minimize haulage:
  sum {c in CUSTOMER} tons[c] * sqrt((x - east[c])^2 + (y - north[c])^2);

data;
param:     east  north  tons :=
  mill       1     8     30
  farm       4     2     20
  port       9     5     40
  market     6     9     10 ;
