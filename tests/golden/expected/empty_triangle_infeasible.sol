Exiting Ostrel

Options
3
1
1
0
3
0
2
0
objno 0 200
