Exiting Ostrel

Options
3
1
1
0
6
0
4
4
0
2.9999999960171446
0
4
objno 0 401
