# The context menu of "showprocs" acts on the procedure now at the row's
# entry address: after "close" it does nothing, after another "open" it
# reaches the procedure of the new file at that address, if any.
%mask-elapsed
%visible-lines 2
open tests/fixtures/calltree/calltree-i686
showprocs
%menu-action list:Procedures 2 0
%menu-action list:Procedures 2 1
%menu-action list:Procedures 2 2
%menu-action list:Procedures 2 3
close
%menu-action list:Procedures 2 0
open tests/fixtures/calltree/calltree-i686
%menu-action list:Procedures 2 1
open tests/fixtures/elf/prog-i686
%menu-action list:Procedures 2 0
