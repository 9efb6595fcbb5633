# An indirect jump through a table lists its targets after "// to".
%mask-elapsed
%visible-lines 6
open tests/fixtures/elf/switch-i686
dis -l 16 -nb classify
open tests/fixtures/elf/switch-x86_64
dis -l 16 -nb classify
