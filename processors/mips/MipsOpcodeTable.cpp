// The 119 rows of the MIPS decoder, searched from the top.
#include "processors/mips/MipsOpcode.h"

namespace {
using M = MipsMatch;
// Short aliases keep each row on one line; `_` fills the operand slots a row does not use, and
// rows with fewer than four listed operands leave the remaining slots as `_` too.
constexpr MipsOperand _ = MipsOperand::None;
constexpr MipsOperand RD = MipsOperand::Rd;
constexpr MipsOperand RS = MipsOperand::Rs;
constexpr MipsOperand RT = MipsOperand::Rt;
constexpr MipsOperand SIMM = MipsOperand::Simm;
constexpr MipsOperand UIMM = MipsOperand::Uimm;
constexpr MipsOperand HI = MipsOperand::Hi;
constexpr MipsOperand SA = MipsOperand::Sa;
constexpr MipsOperand CODE = MipsOperand::Code;
constexpr MipsOperand MEM = MipsOperand::Mem;
constexpr MipsOperand BT = MipsOperand::BTarget;
constexpr MipsOperand JT = MipsOperand::JTarget;
constexpr MipsOperand EXTSIZE = MipsOperand::ExtSize;
constexpr MipsOperand INSSIZE = MipsOperand::InsSize;
constexpr MipsOperand HWR = MipsOperand::HwReg;
}  // namespace

// Because the search takes the first row that matches, a looser predicate placed above a stricter
// one with the same op and funct would take its words. Rows that share op and funct differ only in
// the bits their predicate checks. For example, srl (OZ, value 0, funct 2) needs bits 21-31 to be
// 0, while ror (value 1) needs bits 21-31 to be 1, so their order does not matter. In the same
// way, srlv (OL, 6) needs sa 0, while rorv (OL, 0x46) needs sa 1. The all-zero word satisfies the
// sll row, giving "sll zero,zero,#0". For seb, seh and wsbh the second value holds sa and funct
// together: 0x420 is sa 16 with funct 0x20, 0x620 is sa 24, and 0xA0 is sa 2. For sync and syscall
// only the exact words 15 and 12 match, since W compares the whole word. The ExtSize and InsSize
// operands are worked out from the fields. An ext with rd 7 prints "#8". An ins with rd 15 and sa
// 8 prints "#8".
const MipsOpcode kMipsOpcodes[] = {
    {"add", 0, 0x20, M::OL, {RD, RS, RT}},
    {"addi", 8, 0, M::O, {RT, RS, SIMM}},
    {"addiu", 9, 0, M::O, {RT, RS, SIMM}},
    {"addu", 0, 0x21, M::OL, {RD, RS, RT}},
    {"and", 0, 0x24, M::OL, {RD, RS, RT}},
    {"andi", 12, 0, M::O, {RT, RS, UIMM}},
    {"beq", 4, 0, M::O, {RS, RT, BT}},
    {"beql", 20, 0, M::O, {RS, RT, BT}},
    {"bgez", 1, 1, M::OT, {RS, BT, _}},
    {"bgezal", 1, 0x11, M::OT, {RS, BT, _}},
    {"bgezall", 1, 0x13, M::OT, {RS, BT, _}},
    {"bgezl", 1, 3, M::OT, {RS, BT, _}},
    {"bgtz", 7, 0, M::OT, {RS, BT, _}},
    {"bgtzl", 23, 0, M::OT, {RS, BT, _}},
    {"blez", 6, 0, M::OT, {RS, BT, _}},
    {"blezl", 22, 0, M::OT, {RS, BT, _}},
    {"bltz", 1, 0, M::OT, {RS, BT, _}},
    {"bltzal", 1, 0x10, M::OT, {RS, BT, _}},
    {"bltzall", 1, 0x12, M::OT, {RS, BT, _}},
    {"bne", 5, 0, M::O, {RS, RT, BT}},
    {"bnel", 21, 0, M::O, {RS, RT, BT}},
    {"break", 0, 0xD, M::OF, {_, _, _}},
    {"dadd", 0, 0x2C, M::OL, {RD, RS, RT}},
    {"daddi", 24, 0, M::O, {RT, RS, SIMM}},
    {"daddiu", 25, 0, M::O, {RT, RS, SIMM}},
    {"daddu", 0, 0x2D, M::OL, {RD, RS, RT}},
    {"ddiv", 0, 0x1E, M::OH, {RS, RT, _}},
    {"ddivu", 0, 0x1F, M::OH, {RS, RT, _}},
    {"div", 0, 0x1A, M::OH, {RS, RT, _}},
    {"divu", 0, 0x1B, M::OH, {RS, RT, _}},
    {"dmult", 0, 0x1C, M::OH, {RS, RT, _}},
    {"dmultu", 0, 0x1D, M::OH, {RS, RT, _}},
    {"dsll", 0, 0x38, M::OF, {RD, RT, SA}},
    {"dsll32", 0, 0x3C, M::OF, {RD, RT, SA}},
    {"dsllv", 0, 0x14, M::OL, {RD, RT, RS}},
    {"dsra", 0, 0x3B, M::OZ, {RD, RT, SA}},
    {"dsra32", 0, 0x3F, M::OZ, {RD, RT, SA}},
    {"dsrav", 0, 0x17, M::OL, {RD, RT, RS}},
    {"dsrl", 0, 0x3A, M::OZ, {RD, RT, SA}},
    {"dsrl32", 0, 0x3E, M::OZ, {RD, RT, SA}},
    {"dsrlv", 0, 0x16, M::OL, {RD, RT, RS}},
    {"dsub", 0, 0x2E, M::OL, {RD, RS, RT}},
    {"dsubu", 0, 0x2F, M::OL, {RD, RS, RT}},
    {"j", 2, 0, M::O, {JT, _, _}},
    {"jal", 3, 0, M::O, {JT, _, _}},
    {"jalr", 0, 9, M::OJALR, {RD, RS, _}},
    {"jr", 0, 8, M::OJR, {RS, _, _}},
    {"lb", 32, 0, M::O, {RT, MEM, _}},
    {"lbu", 36, 0, M::O, {RT, MEM, _}},
    {"ld", 55, 0, M::O, {RT, MEM, _}},
    {"ldl", 26, 0, M::O, {RT, MEM, _}},
    {"ldr", 27, 0, M::O, {RT, MEM, _}},
    {"lh", 33, 0, M::O, {RT, MEM, _}},
    {"lhu", 37, 0, M::O, {RT, MEM, _}},
    {"ll", 48, 0, M::O, {RT, MEM, _}},
    {"lld", 52, 0, M::O, {RT, MEM, _}},
    {"lui", 15, 0, M::O, {RT, HI, _}},
    {"lw", 35, 0, M::O, {RT, MEM, _}},
    {"lwu", 39, 0, M::O, {RT, MEM, _}},
    {"lwl", 34, 0, M::O, {RT, MEM, _}},
    {"lwr", 38, 0, M::O, {RT, MEM, _}},
    {"mfhi", 0, 0x10, M::OF, {RD, _, _}},
    {"mflo", 0, 0x12, M::OF, {RD, _, _}},
    {"movn", 0, 0xB, M::OL, {RD, RS, RT}},
    {"movz", 0, 0xA, M::OL, {RD, RS, RT}},
    {"mthi", 0, 0x11, M::OF, {RS, _, _}},
    {"mtlo", 0, 0x13, M::OF, {RS, _, _}},
    {"mult", 0, 0x18, M::OH, {RS, RT, _}},
    {"multu", 0, 0x19, M::OH, {RS, RT, _}},
    {"nor", 0, 0x27, M::OL, {RD, RS, RT}},
    {"or", 0, 0x25, M::OL, {RD, RS, RT}},
    {"ori", 13, 0, M::O, {RT, RS, UIMM}},
    {"pref", 51, 0, M::O, {RT, RS, UIMM}},
    {"sb", 40, 0, M::O, {RT, MEM, _}},
    {"sc", 56, 0, M::O, {RT, MEM, _}},
    {"scd", 60, 0, M::O, {RT, MEM, _}},
    {"sd", 63, 0, M::O, {RT, MEM, _}},
    {"sdl", 44, 0, M::O, {RT, MEM, _}},
    {"sdr", 45, 0, M::O, {RT, MEM, _}},
    {"sh", 41, 0, M::O, {RT, MEM, _}},
    {"sll", 0, 0, M::OF, {RD, RT, SA}},
    {"sllv", 0, 4, M::OL, {RD, RT, RS}},
    {"slt", 0, 0x2A, M::OL, {RD, RS, RT}},
    {"slti", 10, 0, M::O, {RT, RS, SIMM}},
    {"sltiu", 11, 0, M::O, {RT, RS, SIMM}},
    {"sltu", 0, 0x2B, M::OL, {RD, RS, RT}},
    {"sra", 0, 3, M::OZ, {RD, RT, SA}},
    {"srav", 0, 7, M::OL, {RD, RT, RS}},
    {"srl", 0, 2, M::OZ, {RD, RT, SA}},
    {"srlv", 0, 6, M::OL, {RD, RT, RS}},
    {"sub", 0, 0x22, M::OL, {RD, RS, RT}},
    {"subu", 0, 0x23, M::OL, {RD, RS, RT}},
    {"sw", 43, 0, M::O, {RT, MEM, _}},
    {"swl", 42, 0, M::O, {RT, MEM, _}},
    {"swr", 46, 0, M::O, {RT, MEM, _}},
    {"sync", 15, 0, M::W, {_, _, _}},
    {"syscall", 12, 0, M::W, {_, _, _}},
    {"teq", 0, 0x34, M::OF, {RS, RT, CODE}},
    {"tge", 0, 0x30, M::OF, {RS, RT, CODE}},
    {"tgeu", 0, 0x31, M::OF, {RS, RT, CODE}},
    {"tlt", 0, 0x32, M::OF, {RS, RT, CODE}},
    {"tltu", 0, 0x33, M::OF, {RS, RT, CODE}},
    {"tne", 0, 0x36, M::OF, {RS, RT, CODE}},
    {"xor", 0, 0x26, M::OL, {RD, RS, RT}},
    {"xori", 14, 0, M::O, {RT, RS, UIMM}},
    // MIPS32 three-operand multiply (SPECIAL2), as gcc emits it for int products.
    {"mul", 28, 2, M::OL, {RD, RS, RT}},
    // MIPS32 multiply-accumulate into hi and lo (SPECIAL2).
    {"madd", 28, 0, M::OH, {RS, RT, _}},
    {"maddu", 28, 1, M::OH, {RS, RT, _}},
    {"msub", 28, 4, M::OH, {RS, RT, _}},
    {"msubu", 28, 5, M::OH, {RS, RT, _}},
    // MIPS32 release 2 sign extensions (SPECIAL3, BSHFL), as gcc emits them
    // for char and short values.
    {"seb", 31, 0x420, M::OL, {RD, RT, _}},
    {"seh", 31, 0x620, M::OL, {RD, RT, _}},
    // MIPS32 release 2 bit fields, rotates and byte swaps, the MIPS32
    // leading-zero count and the hardware-register read (the thread
    // pointer of the thread's own variables).
    {"ext", 31, 0, M::OF, {RT, RS, SA, EXTSIZE}},
    {"ins", 31, 4, M::OF, {RT, RS, SA, INSSIZE}},
    {"ror", 1, 2, M::OZ, {RD, RT, SA}},
    {"rorv", 0, 0x46, M::OL, {RD, RT, RS}},
    {"wsbh", 31, 0xA0, M::OL, {RD, RT, _}},
    {"clz", 28, 0x20, M::OL, {RD, RS, _}},
    {"rdhwr", 31, 0x3B, M::OF, {RT, HWR, _}},
};

// The count comes from the array itself, so the search bound follows any row that is added or
// removed.
const size_t kMipsOpcodeCount = sizeof(kMipsOpcodes) / sizeof(kMipsOpcodes[0]);

// The build fails if the row count ever differs from the 119 stated at the top of the file, so
// that number and the table cannot drift apart.
static_assert(sizeof(kMipsOpcodes) / sizeof(kMipsOpcodes[0]) == 119, "the decoder has 119 rows");
