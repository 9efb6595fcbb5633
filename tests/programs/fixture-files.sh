# The program fixtures by group, shared by the scripts that run zavcmd on
# them. Sourced with $fx set to tests/fixtures; `fixture_files GROUP`
# prints the group's entries, or fails for an unknown group.
fixture_groups="elf elf-more pe coff macho hostile raw"

fixture_files() {
    local files
    # Files by group. A file marked with a trailing ":0" yields no procedure
    # today (objects whose code sits at 0, files without code, Thumb code,
    # whose 2-byte aligned entries the ARM-state decoder refuses, programs of
    # a processor without a decoder: 64-bit SPARC, PowerPC and ARM); its run
    # must still write the header, the statistics and the total time, and say
    # on standard error that it found no procedure or why none was decompiled.
    case $1 in
    elf)
        files="$fx/elf/prog-arm $fx/elf/prog-i686 $fx/elf/prog-m68k $fx/elf/prog-mips $fx/elf/prog-mipsel
               $fx/elf/prog-ppc $fx/elf/prog-sparc64:0 $fx/elf/prog-x86_64 $fx/elf/lib-i686.so
               $fx/elf/prog-arm-stripped $fx/elf/prog-i686-stripped $fx/elf/prog-m68k-stripped
               $fx/elf/prog-mips-stripped $fx/elf/prog-mipsel-stripped $fx/elf/prog-ppc-stripped
               $fx/elf/prog-sparc64-stripped:0 $fx/elf/prog-x86_64-stripped $fx/elf/startup-sparc
               $fx/elf/startup-sparc-stripped $fx/elf/untyped-label-x86_64 $fx/elf/data-only.o:0
               $fx/elf/static-sparc $fx/elf/switch-i686 $fx/elf/switch-x86_64 $fx/elf/at-sign-x86_64
               $fx/elf/shapes-i686 $fx/elf/shapes-i686-O2 $fx/elf/shapes-arm-O0 $fx/elf/shapes-arm-O2
               $fx/elf/shapes-mips-O0 $fx/elf/shapes-mips-O2 $fx/elf/calls-i686.o $fx/elf/prog-armbe.o:0 $fx/elf/prog-thumb $fx/calltree/calltree-i686 $fx/lists/lists-i686" ;;
    elf-more)
        files="$fx/mips/direct-be $fx/mips/direct-el $fx/mips/prog-be $fx/mips/prog-el $fx/mips/plt-be $fx/mips/plt-el
               $fx/x86/prog-i686 $fx/x86/prog-x86_64 $fx/ppc/calc $fx/ppc/loop.o $fx/ppc/wide.o:0
               $fx/m68k/sample-68030-Os $fx/m68k/sample-default-O2 $fx/sparc/basic $fx/sparc/special $fx/sparc/wide64
               $fx/dwarf/arm-d2.elf $fx/dwarf/i686-d2.elf $fx/dwarf/i686-d2.o $fx/dwarf/mips-d2.elf
               $fx/dwarf/mips-globals.elf $fx/dwarf/ppc-d2.elf $fx/dwarf/ppc-d2.o $fx/dwarf/x86_64-d2.elf
               $fx/dwarf/x86_64-d2.o $fx/dwarf/x86_64-d5.elf $fx/dwarf/x86_64-globals.elf
               $fx/dwarf/x86_64-nodebug.elf $fx/dwarf/x86_64-types-O0.elf $fx/dwarf/i686-types-O0.elf
               $fx/absorb/absorb-i686-O0.elf $fx/absorb/absorb-m68k-O0.elf $fx/absorb/absorb-i686-O2.elf
               $fx/absorb/absorb-m68k-O2.elf $fx/armcond/armcond-O2"
        for f in "$fx"/conditions/conditions-*-O0 "$fx"/conditions/conditions-*-O2; do files="$files $f"; done
        for f in "$fx"/bitops/bitops-*-O2 "$fx"/libentry/libentry-*.so; do files="$files $f"; done
        for f in "$fx"/ownexports/libownexports-*.so "$fx"/elfobj/objects-*.o; do files="$files $f"; done
        for f in "$fx"/condfields/condfields-*-O0 "$fx"/condfields/condfields-*-O2; do files="$files $f"; done
        for f in "$fx"/wideresult/wideresult-*-O0 "$fx"/wideresult/wideresult-*-O2; do files="$files $f"; done
        # The value-printing builds (the PE one is in its group).
        for f in "$fx"/values/values-*-O[02] "$fx"/values/addresses-*-O2 "$fx"/values/shifts-*-O0; do files="$files $f"; done
        for f in "$fx"/values/floatargs-*-O[02]; do files="$files $f"; done
        for f in "$fx"/keptregs/keep-*-O2; do files="$files $f"; done
        for f in "$fx"/callargs/callargs-*-O[02] "$fx"/callargs/passing-*-O[02] "$fx"/callargs/structs-*-O[02] \
                 "$fx"/callargs/varargs-*-O2 "$fx"/callargs/protect-*-O2; do
            case $f in */*-macho-*|*/*macho*) ;; *) files="$files $f" ;; esac
        done
        # SPARC builds of their own (V8+ forms, struct-returning calls).
        for f in "$fx"/sparc/*-O0 "$fx"/sparc/*-O2; do files="$files $f"; done
        # The switch builds; those of PE and Mach-O are in their groups.
        for f in "$fx"/switch/*-O0 "$fx"/switch/*-O2; do
            case $f in */macho-*) ;; *) files="$files $f" ;; esac
        done
        # The switch-in-a-loop builds; PE, Mach-O and DJGPP are in their groups.
        for f in "$fx"/switchloop/*-O0 "$fx"/switchloop/*-O2; do
            case $f in */macho-*) ;; *) files="$files $f" ;; esac
        done ;;
    pe)
        files="$fx/pe/hello32.exe $fx/pe/hello32-signed.exe $fx/pe/hello32-stripped.exe $fx/pe/hello64.exe
               $fx/pe/tables32.exe $fx/pe/tables64.exe $fx/pe/testdll32.dll $fx/pe/testdll64.dll
               $fx/pe/hello32.obj $fx/pe/hello64.obj $fx/pdb/pdbtest.exe
               $fx/imports/coff-i686-O0.obj $fx/imports/coff-i686-O2.obj
               $fx/imports/coff-x86_64-O0.obj $fx/imports/coff-x86_64-O2.obj
               $fx/switch/pe-i386-O0.exe $fx/switch/pe-i386-O2.exe $fx/switch/pe-x86_64-O0.exe
               $fx/switch/pe-x86_64-O2.exe $fx/switchloop/pe-i386-O0.exe $fx/switchloop/pe-i386-O2.exe
               $fx/switchloop/pe-x86_64-O0.exe $fx/switchloop/pe-x86_64-O2.exe
               $fx/values/values-pe64-O2.exe"
        for f in "$fx"/callargs/*-pe32-O[02].exe "$fx"/callargs/*-pe64-O[02].exe; do files="$files $f"; done ;;
    coff)
        files="$fx/coff/djgpp-hello.exe $fx/coff/djgpp-hello.coff:0 $fx/coff/m68k-prog.coff
               $fx/coff/m68k-obj.coff:0 $fx/switchloop/djgpp-O0.exe $fx/switchloop/djgpp-O2.exe" ;;
    macho)
        files="$fx/macho/prog-arm64:0 $fx/macho/prog-arm64.o:0 $fx/macho/prog-armv7.o:0 $fx/macho/prog-i386.o
               $fx/macho/prog-ppc $fx/macho/prog-ppc64:0 $fx/macho/prog-x86_64 $fx/macho/prog-x86_64.o
               $fx/switch/macho-x86_64-O0 $fx/switch/macho-x86_64-O2
               $fx/imports/macho-x86_64-O0 $fx/imports/macho-x86_64-O2
               $fx/switchloop/macho-x86_64-O0 $fx/switchloop/macho-x86_64-O2"
        for f in "$fx"/callargs/*macho-x86_64-O[02]; do files="$files $f"; done ;;
    hostile)
        files=""
        for f in "$fx"/hostile/*.o "$fx"/hostile/*.elf; do files="$files $f:0"; done ;;
    hostile-headers)
        # Programs with a broken header field that once ran away; not in
        # $fixture_groups: they are checked for ending, not for output.
        # (hello32.exe with its machine flipped is the malformed-variant
        # test's "Machine^0xff": under the sanitizers it runs for minutes.)
        files="$fx/hostile/elf-load-memsz-huge.so $fx/hostile/pe-section-count-ffff.exe
               $fx/hostile/pe64-section-count-ffff.exe" ;;
    raw)
        files="raw" ;;
    *)
        return 1 ;;
    esac
    echo "$files"
}
