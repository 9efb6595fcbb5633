load-project
load-project /nonexistent/zavgolden/none.zpj
save-project
save-project /nonexistent/zavgolden/out.zpj
close
update-project
trace /tmp/zavgolden-commands-trace.log
trace
