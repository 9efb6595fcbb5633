# "zav" at level 9 on machine.c built for i686 at -O2: two time-stamp
# reads, cpuid, port reads and writes, model-specific registers and the
# interrupt flag, a raw system call, and memory reads kept before stores,
# calls and port writes that may change them (tests/fixtures/dfvalues).
%mask-elapsed
%execute-hook
set-opt-level 9
open tests/fixtures/dfvalues/machine-i686
zav tsc_delta
zav cpu_vendor
zav cmos_read
zav port_twice
zav msr_bump
zav raw_write
zav load_past_store
zav load_past_call
zav load_past_port
zav store_then_load
