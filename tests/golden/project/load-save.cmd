load-project tests/golden/project/hand-made.zpj
save-project /tmp/zavgolden-load-save.zpj
%show-file /tmp/zavgolden-load-save.zpj
load-project tests/golden/project/crlf.zpj
save-project /tmp/zavgolden-load-save.zpj
%show-file /tmp/zavgolden-load-save.zpj
close
save-project /tmp/zavgolden-load-save.zpj
%show-file /tmp/zavgolden-load-save.zpj
