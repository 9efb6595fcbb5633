load-project tests/golden/project/hostile.zpj
%show-file /tmp/zavgolden-hostile-trace.log
save-project /tmp/zavgolden-hostile.zpj
%show-file /tmp/zavgolden-hostile.zpj
