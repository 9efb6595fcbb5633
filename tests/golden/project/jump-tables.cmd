# Jump tables stored in a project survive loading and saving it, though
# the file they belong to is opened and analysed in between.
%mask-elapsed
%visible-lines 2
load-project tests/golden/project/jump-tables.zpj
save-project /tmp/zavgolden-jump-tables.zpj
%show-file /tmp/zavgolden-jump-tables.zpj
