# Level 2 on the i686 MinGW frame fixture: the frame report and the
# procedure facts of each procedure after the calling-convention inference.
# sum4: a frame-pointer frame of 16 bytes of locals (push, set-up,
# allocation, restore and pop all go); scaled: __stdcall, removing 12
# bytes; saved_pair: two pushed registers popped in reverse order;
# pairs_two_returns: the second return lacks one pop, so only the other
# pair goes; frame_at_zero: the frame pointer set at depth 0 (slots
# through the stack pointer); registers_in: register parameters ahead of
# the stack parameter.
%mask-elapsed
open tests/fixtures/frames/frames32.exe
zav -O 2 -vf _sum4
zav -O 2 -vf _scaled@12
zav -O 2 -vf _keeps
zav -O 2 -vf _saved_pair
zav -O 2 -vf _pairs_two_returns
zav -O 2 -vf _frame_at_zero
zav -O 2 -vf _registers_in@4
zav -O 2 -vf _entry_
showprocs
