# Dispatch blocks of bases.s whose base register is set on the paths that
# lead to them, far before them: a table for agree (both paths load the
# same table) and kept (r12 outlives the call); none for conflict (two
# tables), clobbered (r11 may change in the call) and incoming (set by the
# caller).
%hide-status
open tests/fixtures/switch/bases-x86_64
jumptbls
