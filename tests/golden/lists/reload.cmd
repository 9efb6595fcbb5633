# Adjacent jump tables (those of twelve, first_switch and second_switch
# lie one after the other) list the same targets after the project is
# saved and loaded again: each saved table line carries the number of
# entries the analysis read, and the replay reads no more than that.
%hide-status
open tests/fixtures/lists/lists-i686
jumptbls
save-project /tmp/zavgolden-lists-reload.zpj
%show-file /tmp/zavgolden-lists-reload.zpj
load-project /tmp/zavgolden-lists-reload.zpj
jumptbls
