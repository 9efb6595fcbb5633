# PE listings: the entry of a 32-bit program with a string operand, a
# name holding "@" and an import slot; a procedure with more than four
# callers; a switch through a jump table ("// to" and its targets); the
# entry of a 64-bit program.
%mask-elapsed
%visible-lines 6
open tests/fixtures/pe/hello32.exe
dis -l 40 -nb -no _entry_
dis -l 14 -na _classify
open tests/fixtures/pe/hello64.exe
dis -l 24 -no main
