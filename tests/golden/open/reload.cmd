# A project saved after "open" reloads: its "open -z" line opens the file
# again and the maps come back.
%mask-elapsed
%visible-lines 2
open tests/fixtures/pe/hello32.exe
save-project /tmp/zavgolden-open-reload.zpj
%show-file /tmp/zavgolden-open-reload.zpj
close
targetmap
load-project /tmp/zavgolden-open-reload.zpj
targetmap
hd 0
