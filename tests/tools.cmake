# Tests of the rerezez command-line tool.
