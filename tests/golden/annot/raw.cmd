# A raw image (the text section of an ARM object file) described only by
# the "def-cpu" and "def-segment" lines of its project: it opens with both
# replays of "RawFile" (one segment, one label "text"), is analysed and
# listed. The annotations typed then are recorded with "-z" (without "-a")
# and each is entered once; the counters after each analysis show the new
# procedures ("divide" calls 0x8060, a procedure of its own).
%mask-elapsed
%visible-lines 4
load-project tests/golden/annot/raw.zpj
targetmap
add-proc -a 0x8000 rotl
add-proc 0x8024 hash
add-code-label 0x8034 loop
add-proc-dest 0x8060 0x8054 divide
add-comment 0x800C sign extension
add-comment 0100030 octal 0x8018
def-func int hash(const unsigned char *s, unsigned len);
save-project /tmp/zavgolden-annot-raw.zpj
%show-file /tmp/zavgolden-annot-raw.zpj
# Loading the saved project replays every section once more: saved again,
# it is the same, and the procedure counts are those of the last analysis.
load-project /tmp/zavgolden-annot-raw.zpj
targetmap
save-project /tmp/zavgolden-annot-raw.zpj
%show-file /tmp/zavgolden-annot-raw.zpj
