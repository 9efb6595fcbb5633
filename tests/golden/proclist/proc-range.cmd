# "proc-range": its failures, each option with a negative offset, "-z"
# (ranges set, nothing recorded or decompiled), and the "ProcInfo" line it
# records, saved with the project and replayed when it is loaded again.
%mask-elapsed
proc-range -i-8+4 shared
open tests/fixtures/calltree/calltree-i686
proc-range -i-8+4
proc-range -i-8 shared
proc-range -o-4 shared
proc-range -r-12 shared
proc-range -l-16 shared
proc-range no_such_name
proc-range 0x0804959c
proc-range -i-8+4 -o-4+4 shared
proc-range -r-0x10+8 -l-32+16 0x0804959b
proc-range -z -i-24+8 left
save-project /tmp/zavgolden-proc-range.zpj
%show-file /tmp/zavgolden-proc-range.zpj
close
load-project /tmp/zavgolden-proc-range.zpj
save-project /tmp/zavgolden-proc-range-again.zpj
%show-file /tmp/zavgolden-proc-range-again.zpj
