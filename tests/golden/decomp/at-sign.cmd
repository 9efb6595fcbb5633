# '@' in strings and names: the view text doubles it (hypertext), the
# decompiled file keeps exactly one.
%mask-elapsed
open tests/fixtures/elf/at-sign-x86_64
zav -O 1 address
zav -O 1 main
decompile -O 1 /tmp/zav-golden-at-sign.c
%show-file /tmp/zav-golden-at-sign.c
open tests/fixtures/elf/lib-i686.so
zav -O 1 -vp zav_api@V1
