# "load-project" reads only regular files: a directory, a device that never
# ends and a missing file are refused, and the project stays as it was.
load-project tests/golden/project/hand-made.zpj
load-project tests/golden/project
load-project /dev/zero
load-project /nonexistent/zavgolden/none.zpj
save-project /tmp/zavgolden-special-files.zpj
%show-file /tmp/zavgolden-special-files.zpj
