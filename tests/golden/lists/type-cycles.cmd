# Debug information whose typedefs lead back to themselves (built by
# tests/fixtures/hostile/make-typedef-cycles.py): "type-tree" prints each
# type of the chain once and stops where the chain comes back.
%hide-status
open tests/fixtures/hostile/dwarf-typedef-to-itself.elf
type-tree count_t
type-tree tally_ptr
open tests/fixtures/hostile/dwarf-typedef-loop.elf
type-tree count_t
type-tree tally_ptr
