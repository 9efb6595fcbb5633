# The list commands over an i686 program with debug information, linked
# against the shared library beside it: its symbols and variables (one
# function renamed "odd@name"), the strings the analysis found ("@", tabs,
# a line feed, one cut at 248 characters), a typedef chain and the
# struct behind a typedef, an unknown type, and the jump tables (one of
# twelve targets, over three lines).
%hide-status
open tests/fixtures/lists/lists-i686
showsyms
strings
type-tree tally_ptr
type-tree node_t
type-tree no_such_type
jumptbls
