# The roots of "calltree": every procedure without callers, in list order,
# and then, in list order, each procedure that no tree printed before
# reaches, so that every procedure appears. In the first library "start"
# is the only procedure without callers and reaches "tally" only; "ping"
# and "pong" call each other. In the second every procedure has a caller.
%mask-elapsed
%hide-status
open tests/fixtures/calltree/cycles-x86_64.so
showprocs
calltree
open tests/fixtures/calltree/cycles-nostart-x86_64.so
showprocs
calltree
