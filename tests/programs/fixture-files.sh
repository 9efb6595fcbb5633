# The program fixtures by group, shared by the scripts that run zavcmd on
# them. Sourced with $fx set to tests/fixtures; `fixture_files GROUP`
# prints the group's entries, or fails for an unknown group.
fixture_groups="elf elf-more pe coff macho hostile raw"

fixture_files() {
    local files
    # Files by group. A file marked with a trailing ":0" yields no procedure
    # today (stripped or position-independent programs with dynamic symbols
    # only, programs whose entry the walk does not reach); its run must still
    # write the header, the statistics and the total time.
    case $1 in
    elf)
        files="$fx/elf/prog-arm $fx/elf/prog-i686 $fx/elf/prog-m68k $fx/elf/prog-mips $fx/elf/prog-mipsel
               $fx/elf/prog-ppc $fx/elf/prog-sparc64 $fx/elf/prog-x86_64 $fx/elf/lib-i686.so
               $fx/elf/static-sparc $fx/elf/switch-i686 $fx/elf/switch-x86_64 $fx/elf/at-sign-x86_64
               $fx/elf/shapes-i686 $fx/elf/calls-i686.o $fx/elf/prog-armbe.o:0 $fx/calltree/calltree-i686 $fx/lists/lists-i686" ;;
    elf-more)
        files="$fx/mips/direct-be:0 $fx/mips/direct-el:0 $fx/mips/prog-be:0 $fx/mips/prog-el:0
               $fx/x86/prog-i686 $fx/x86/prog-x86_64:0 $fx/ppc/calc:0 $fx/ppc/loop.o:0 $fx/ppc/wide.o:0
               $fx/m68k/sample-68030-Os $fx/m68k/sample-default-O2 $fx/sparc/basic $fx/sparc/special
               $fx/dwarf/arm-d2.elf $fx/dwarf/i686-d2.elf $fx/dwarf/i686-d2.o:0 $fx/dwarf/mips-d2.elf
               $fx/dwarf/mips-globals.elf $fx/dwarf/ppc-d2.elf $fx/dwarf/ppc-d2.o:0 $fx/dwarf/x86_64-d2.elf
               $fx/dwarf/x86_64-d2.o:0 $fx/dwarf/x86_64-d5.elf $fx/dwarf/x86_64-globals.elf
               $fx/dwarf/x86_64-nodebug.elf $fx/dwarf/x86_64-types-O0.elf $fx/dwarf/i686-types-O0.elf
               $fx/absorb/absorb-i686-O0.elf $fx/absorb/absorb-m68k-O0.elf $fx/absorb/absorb-i686-O2.elf
               $fx/absorb/absorb-m68k-O2.elf" ;;
    pe)
        files="$fx/pe/hello32.exe $fx/pe/hello32-signed.exe $fx/pe/hello32-stripped.exe $fx/pe/hello64.exe
               $fx/pe/tables32.exe:0 $fx/pe/tables64.exe:0 $fx/pe/testdll32.dll:0 $fx/pe/testdll64.dll
               $fx/pe/hello32.obj $fx/pe/hello64.obj:0 $fx/pdb/pdbtest.exe" ;;
    coff)
        files="$fx/coff/djgpp-hello.exe $fx/coff/djgpp-hello.coff:0 $fx/coff/m68k-prog.coff
               $fx/coff/m68k-obj.coff:0" ;;
    macho)
        files="$fx/macho/prog-arm64 $fx/macho/prog-arm64.o $fx/macho/prog-armv7.o $fx/macho/prog-i386.o
               $fx/macho/prog-ppc $fx/macho/prog-ppc64 $fx/macho/prog-x86_64 $fx/macho/prog-x86_64.o" ;;
    hostile)
        files=""
        for f in "$fx"/hostile/*.o "$fx"/hostile/*.elf; do files="$files $f:0"; done ;;
    raw)
        files="raw" ;;
    *)
        return 1 ;;
    esac
    echo "$files"
}
