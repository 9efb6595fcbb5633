// Name tables of the m68k decoder.
#include "processors/m68k/M68kNameTables.h"

// Indexed by the 4-bit condition field: 0 and 1 are the always-true and always-false conditions,
// and field 7, for example, gives "eq".
const char *const kM68kConditionNames[16] = {
    "t", "f", "hi", "ls", "cc", "cs", "ne", "eq", "vc", "vs", "pl", "mi", "ge", "lt", "gt", "le",
};

// The two rows pair entry for entry: 0 "f" with 16 "sf", 1 "eq" with 17 "seq", 15 "t" with 31
// "st".
const char *const kM68kFpConditionNames[32] = {
    "f",  "eq",  "ogt", "oge", "olt", "ole", "ogl", "or",  "un",   "ueq", "ugt", "uge", "ult", "ule", "ne",  "t",
    "sf", "seq", "gt",  "ge",  "lt",  "le",  "gl",  "gle", "ngle", "ngl", "nle", "nlt", "nge", "ngt", "sne", "st",
};

// Entries from 0x40 up are not written and so are null, as are the gaps below; a lookup must check
// for null. All eight opmodes 0x30 to 0x37 give the one name "fsincos".
const char *const kM68kFpOperationNames[128] = {
    /* 0x00 */ "fmove",   "fint",    "fsinh",   "fintrz",  "fsqrt",   nullptr,   "flognp1", nullptr,
    /* 0x08 */ "fetoxm1", "ftanh",   "fatan",   nullptr,   "fasin",   "fatanh",  "fsin",    "ftan",
    /* 0x10 */ "fetox",   "ftwotox", "ftentox", nullptr,   "flogn",   "flog10",  "flog2",   nullptr,
    /* 0x18 */ "fabs",    "fcosh",   "fneg",    nullptr,   "facos",   "fcos",    "fgetexp", "fgetman",
    /* 0x20 */ "fdiv",    "fmod",    "fadd",    "fmul",    "fsgldiv", "frem",    "fscale",  "fsglmul",
    /* 0x28 */ "fsub",    nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,
    /* 0x30 */ "fsincos", "fsincos", "fsincos", "fsincos", "fsincos", "fsincos", "fsincos", "fsincos",
    /* 0x38 */ "fcmp",    nullptr,   "ftst",    nullptr,   nullptr,   nullptr,   nullptr,   nullptr,
    // 0x40 to 0x7f: none.
};

// Only offsets 0x00, 0x0b to 0x0f and 0x30 to 0x3f have names; every other index, including all of
// 0x40 to 0x7f, is null.
const char *const kM68kFpConstantNames[128] = {
    /* 0x00 */ "pi",    nullptr,  nullptr,  nullptr,    nullptr,  nullptr,   nullptr,    nullptr,
    /* 0x08 */ nullptr, nullptr,  nullptr,  "log10(2)", "e",      "log2(e)", "log10(e)", "0.0",
    /* 0x10 */ nullptr, nullptr,  nullptr,  nullptr,    nullptr,  nullptr,   nullptr,    nullptr,
    /* 0x18 */ nullptr, nullptr,  nullptr,  nullptr,    nullptr,  nullptr,   nullptr,    nullptr,
    /* 0x20 */ nullptr, nullptr,  nullptr,  nullptr,    nullptr,  nullptr,   nullptr,    nullptr,
    /* 0x28 */ nullptr, nullptr,  nullptr,  nullptr,    nullptr,  nullptr,   nullptr,    nullptr,
    /* 0x30 */ "1n(2)", "1n(10)", "10^0",   "10^1",     "10^2",   "10^4",    "10^8",     "10^16",
    /* 0x38 */ "10^32", "10^64",  "10^128", "10^256",   "10^512", "10^1024", "10^2048",  "10^4096",
    // 0x40 to 0x7f: none.
};

// Codes fall in two groups, 0x000 to 0x002 and 0x800 to 0x804: 0x801 gives "vbr", while 0x003 or
// 0x805 give null.
const char *M68kControlRegisterName(unsigned code)
{
    switch (code) {
    case 0x000: return "sfc";
    case 0x001: return "dfc";
    case 0x002: return "cacr";
    case 0x800: return "usp";
    case 0x801: return "vbr";
    case 0x802: return "caar";
    case 0x803: return "msp";
    case 0x804: return "isp";
    default: return nullptr;
    }
}
