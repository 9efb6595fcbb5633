# Structures returned through the caller's buffer on arm at -O0 and -O2
# (level 9): make_rect and make_span return the structure they fill, their
# calls in use_rect and use_span assign it to the caller's buffer, and
# fill_rect, which fills a structure through a pointer parameter, stays a
# function of two parameters called with the address.
%mask-elapsed
open tests/fixtures/structret/hidden-arm-O0
zav -O 9 make_rect
zav -O 9 make_span
zav -O 9 fill_rect
zav -O 9 use_rect
zav -O 9 use_span
open tests/fixtures/structret/hidden-arm-O2
zav -O 9 make_rect
zav -O 9 make_span
zav -O 9 fill_rect
zav -O 9 use_rect
zav -O 9 use_span
