# The switch table of a project saved before (switch-saved.zpj, written by
# an earlier build after "jumptbls ... -n 3" defined the table again and
# "add-proc-dest" named a call's destination) loads with all 15 targets and
# the call destination once, and saves the same way again.
# Older files (switch-older.zpj) saved a call destination as a table at the
# destination with "-n 0" and an empty record as a table at 0: neither is
# read as a table. A table of branch instructions ("c4") comes back too.
%hide-status
%mask-elapsed
%visible-lines 2
load-project tests/golden/project/switch-saved.zpj
jumptbls
save-project /tmp/zavgolden-switch-tables.zpj
%show-file /tmp/zavgolden-switch-tables.zpj
load-project /tmp/zavgolden-switch-tables.zpj
jumptbls
load-project tests/golden/project/switch-older.zpj
jumptbls
save-project /tmp/zavgolden-switch-tables.zpj
%show-file /tmp/zavgolden-switch-tables.zpj
open tests/fixtures/switch/arm-O2
save-project /tmp/zavgolden-switch-tables.zpj
%show-file /tmp/zavgolden-switch-tables.zpj
load-project /tmp/zavgolden-switch-tables.zpj
jumptbls
