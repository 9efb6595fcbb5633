// Codes of the DWARF 2 and 3 location-expression operators, and the
// attribute values the builders test (base-type encodings, languages).
#pragma once

#include <cstdint>

// Operator codes as the DWARF standard numbers them. Codes not listed here, such as 0x01, 0x02 and
// 0x9b, have no name in this enum.
enum DwarfOp : uint8_t {
    DW_OP_addr = 0x03,
    DW_OP_deref = 0x06,
    DW_OP_const1u = 0x08,
    DW_OP_const1s = 0x09,
    DW_OP_const2u = 0x0a,
    DW_OP_const2s = 0x0b,
    DW_OP_const4u = 0x0c,
    DW_OP_const4s = 0x0d,
    DW_OP_const8u = 0x0e,
    DW_OP_const8s = 0x0f,
    DW_OP_constu = 0x10,
    DW_OP_consts = 0x11,
    DW_OP_dup = 0x12,
    DW_OP_drop = 0x13,
    DW_OP_over = 0x14,
    DW_OP_pick = 0x15,
    DW_OP_swap = 0x16,
    DW_OP_rot = 0x17,
    DW_OP_xderef = 0x18,
    DW_OP_abs = 0x19,
    DW_OP_and = 0x1a,
    DW_OP_div = 0x1b,
    DW_OP_minus = 0x1c,
    DW_OP_mod = 0x1d,
    DW_OP_mul = 0x1e,
    DW_OP_neg = 0x1f,
    DW_OP_not = 0x20,
    DW_OP_or = 0x21,
    DW_OP_plus = 0x22,
    DW_OP_plus_uconst = 0x23,
    DW_OP_shl = 0x24,
    DW_OP_shr = 0x25,
    DW_OP_shra = 0x26,
    DW_OP_xor = 0x27,
    DW_OP_bra = 0x28,
    DW_OP_eq = 0x29,
    DW_OP_ge = 0x2a,
    DW_OP_gt = 0x2b,
    DW_OP_le = 0x2c,
    DW_OP_lt = 0x2d,
    DW_OP_ne = 0x2e,
    DW_OP_skip = 0x2f,
    // Only the ends of each 32-code run are named. The code minus the run's first code gives the
    // operand: 0x35 - DW_OP_lit0 pushes 5.
    DW_OP_lit0 = 0x30,
    DW_OP_lit31 = 0x4f,
    // Register n is the code minus DW_OP_reg0: 0x55 names DWARF register 5.
    DW_OP_reg0 = 0x50,
    DW_OP_reg31 = 0x6f,
    // As with reg: 0x76 - DW_OP_breg0 is register 6, followed by a signed LEB128 offset.
    DW_OP_breg0 = 0x70,
    DW_OP_breg31 = 0x8f,
    DW_OP_regx = 0x90,
    DW_OP_fbreg = 0x91,
    DW_OP_bregx = 0x92,
    DW_OP_piece = 0x93,
    DW_OP_deref_size = 0x94,
    DW_OP_xderef_size = 0x95,
    DW_OP_nop = 0x96,
    DW_OP_push_object_address = 0x97,
    DW_OP_call2 = 0x98,
    DW_OP_call4 = 0x99,
    DW_OP_call_ref = 0x9a,
    DW_OP_call_frame_cfa = 0x9c,
};

// DW_AT_encoding of a base type.
enum : uint32_t { DW_ATE_float = 0x04 };

// DW_AT_language of a unit.
enum : uint32_t { DW_LANG_C_plus_plus = 0x0004 };
