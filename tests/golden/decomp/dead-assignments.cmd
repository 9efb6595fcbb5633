# Assignments whose value is never read: "zav -O 9" removes them where
# "zav -O 4" and "zav -O 8" (the same steps as 9 but for the removal) keep
# them; main of the x86 fixture.
%mask-elapsed
%execute-hook
open tests/fixtures/elf/prog-i686
zav -O 4 main
zav -O 8 main
zav -O 9 main
