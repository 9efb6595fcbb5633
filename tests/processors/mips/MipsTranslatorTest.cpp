// MIPS translation into plain micro-code: one line per case (words ->
// micro-ops), delay slots, PIC loads, and the shape rules the processor
// relies on when it turns the ops into pooled records.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "processors/mips/MipsDisassembler.h"
#include "processors/mips/MipsOpcode.h"
#include "processors/mips/MipsTranslationTable.h"
#include "processors/mips/MipsTranslator.h"

namespace {

constexpr uint64_t kAt = 0x400100;

// Operand text: r29, *r25 (memory), #-32 (constant of size 4), #0:1
// (other size), t1 (4-byte temporary), t1:1, *t1:4, got(-32752), @4194564
// (absolute address), f2:8 (floating-point register), fcc0 (condition bit).
std::string Operand(const MipsMicroOperand& o)
{
    std::string s = o.memory ? "*" : "";
    switch (o.kind) {
    case MipsMicroOperand::None: return "";
    case MipsMicroOperand::Register: return s + "r" + std::to_string(o.reg);
    case MipsMicroOperand::Constant:
        return s + "#" + std::to_string(o.value) + (o.size != 4 ? ":" + std::to_string(o.size) : "");
    case MipsMicroOperand::Temp:
        return s + "t" + std::to_string(o.temp) + (o.size != 4 || o.memory ? ":" + std::to_string(o.size) : "");
    case MipsMicroOperand::GotSlot: return s + "got(" + std::to_string(o.value) + ")";
    case MipsMicroOperand::Absolute: return s + "@" + std::to_string(o.value);
    case MipsMicroOperand::FloatReg:
        return s + "f" + std::to_string(o.value) + (o.size != 4 ? ":" + std::to_string(o.size) : "");
    case MipsMicroOperand::FloatCond: return s + "fcc" + std::to_string(o.value);
    case MipsMicroOperand::HiLo: return s + (o.value ? "lo" : "hi");
    }
    return "?";
}

// "op/value[/mask](a,b,c); ..." or "untranslated".
std::string Print(const MipsMicroCode& code)
{
    if (!code.translated)
        return "untranslated";
    std::string s;
    for (int i = 0; i < code.count; i++) {
        const MipsMicroOp& m = code.ops[i];
        if (i)
            s += "; ";
        s += std::to_string(m.op) + "/" + std::to_string(m.value);
        if (m.mask)
            s += "/" + std::to_string(m.mask);
        if (m.compareKind)
            s += "?" + std::to_string(m.compareKind);
        s += "(";
        const MipsMicroOperand* ops[] = {&m.a, &m.b, &m.c};
        bool first = true;
        for (const MipsMicroOperand* o : ops) {
            if (o->kind == MipsMicroOperand::None)
                continue;
            s += (first ? "" : ",") + Operand(*o);
            first = false;
        }
        s += ")";
    }
    return s;
}

MipsMicroCode Translate(std::vector<uint32_t> words, bool bigEndian = true, bool pic = false)
{
    std::vector<uint8_t> bytes;
    for (uint32_t w : words)
        for (int i = 0; i < 4; i++)
            bytes.push_back(uint8_t(w >> (bigEndian ? 24 - 8 * i : 8 * i)));
    MipsMicroCode code;
    EXPECT_TRUE(MipsTranslator::GenerateCode(bytes.data(), bytes.size(), kAt, bigEndian, pic, code));
    return code;
}

struct Case {
    std::vector<uint32_t> words;  // the first is translated, the second is its delay slot or partner
    int length;
    const char* code;
};

const Case kCases[] = {
    {{0x27BDFFE0}, 4, "2/4/15(r29,r29,#-32)"},                // addiu sp,sp,-32
    {{0x24020007}, 4, "1/4/15(r2,#7)"},                       // addiu v0,zero,7
    {{0x24820000}, 4, "1/4/15(r2,r4)"},                       // addiu v0,a0,0
    {{0x00000000}, 4, "45/1(#0:1)"},                          // nop
    {{0x000410C0}, 4, "14/32(r2,r4,#3)"},                     // sll v0,a0,3
    {{0x00052FC2}, 4, "15/32(r5,r5,#31)"},                    // srl a1,a1,31
    {{0x00042083}, 4, "13/32(r4,r4,#2)"},                     // sra a0,a0,2
    {{0x00651804}, 4, "14/32(r3,r5,r3)"},                     // sllv v1,a1,v1
    {{0x3C1C0002}, 4, "1/4(r28,#131072)"},                    // lui gp,0x2
    {{0x3C02FFF0}, 4, "1/4(r2,#4293918720)"},                 // lui v0,0xfff0
    {{0x3442FFFF}, 4, "8/4(r2,r2,#65535)"},                   // ori v0,v0,0xffff
    {{0x34020000}, 4, "1/4(r2,#0)"},                          // ori v0,zero,0
    {{0x30C30007}, 4, "7/4/12(r3,r6,#7)"},                    // andi v1,a2,0x7
    {{0x3884FFFF}, 4, "9/4/12(r4,r4,#65535)"},                // xori a0,a0,0xffff
    // Unsigned comparisons: == 0 and != 0 where exact, else the unsigned less-than.
    {{0x2C830006}, 4, "60/4(r3,r4,#6)"},  // sltiu v1,a0,6
    {{0x2C83FFFF}, 4, "60/4(r3,r4,#4294967295)"},  // sltiu v1,a0,-1: below 0xffffffff
    {{0x2C420001}, 4, "27/4(r2,r2,#0)"},                      // sltiu v0,v0,1
    {{0x0002102B}, 4, "28/4(r2,r2,#0)"},                      // sltu v0,zero,v0
    {{0x0080102B}, 4, "1/4(r2,#0)"},                          // sltu v0,a0,zero
    {{0x0085102B}, 4, "60/4(r2,r4,r5)"},  // sltu v0,a0,a1
    {{0x00851021}, 4, "2/4/15(r2,r4,r5)"},                    // addu v0,a0,a1
    {{0x00801021}, 4, "1/4/15(r2,r4)"},                       // addu v0,a0,zero
    {{0x00051021}, 4, "1/4/15(r2,r5)"},                       // addu v0,zero,a1
    {{0x00801025}, 4, "1/4(r2,r4)"},                          // or v0,a0,zero
    {{0x00002025}, 4, "1/4(r4,#0)"},                          // or a0,zero,zero
    {{0x00621025}, 4, "8/4(r2,r3,r2)"},                       // or v0,v1,v0
    {{0x00A42823}, 4, "3/4(r5,r5,r4)"},                       // subu a1,a1,a0
    {{0x00041023}, 4, "3/4(r2,#0,r4)"},                       // subu v0,zero,a0
    {{0x03A1E824}, 4, "7/4(r29,r29,r1)"},                     // and sp,sp,at
    {{0x00821026}, 4, "9/4(r2,r4,r2)"},                       // xor v0,a0,v0
    {{0x0202102A}, 4, "30/4(r2,r16,r2)"},                     // slt v0,s0,v0
    {{0x00A3100A}, 4, "27/32(t1,r3,#0); 4/32(t2,r5,t1); 28/32(t3,r3,#0); 4/32(t4,r2,t3); 8/32(r2,t2,t4)"},
    {{0x0202180B}, 4, "28/32(t1,r2,#0); 4/32(t2,r16,t1); 27/32(t3,r2,#0); 4/32(t4,r3,t3); 8/32(r3,t2,t4)"},
    {{0x8086FFFE}, 4, "2/4(t1,r4,#-2); 1/4(r6,*t1:1)"},       // lb a2,-2(a0)
    {{0x92020B60}, 4, "2/4(t1,r16,#2912); 1/1(t2,*t1:1); 7/4(r2,t2,#255)"},    // lbu
    {{0x94420006}, 4, "2/4(t1,r2,#6); 1/2(t2,*t1:2); 7/4(r2,t2,#65535)"},      // lhu
    {{0x8CB60000}, 4, "2/4(t1,r5,#0); 1/4(r22,*t1:4)"},       // lw s6,0(a1)
    {{0x8F998010}, 4, "2/4(t1,r28,#-32752); 1/4(r25,*t1:4)"},  // lw t9 without PIC
    {{0xAFBF001C}, 4, "2/4(t1,r29,#28); 1/4(*t1:4,r31)"},     // sw ra,28(sp)
    {{0xA0400000}, 4, "2/4(t1,r2,#0); 1/4(*t1:1,#0)"},        // sb zero,0(v0)
    {{0xA6510004}, 4, "2/4(t1,r18,#4); 1/4(*t1:2,r17)"},      // sh s1,4(s2)
    {{0x88A20000, 0x98A30003}, 4, "untranslated"},            // lwr into another register
    {{0x88A20000}, 4, "untranslated"},                        // lwl at the end
    {{0x10400003, 0x00000000}, 8, "3/4/15(t1,r2,#0); 45/1(#0:1); 26/4(r33,t1,#0); 35/4(#27,#4194576,r33)"},
    {{0x1635FFF5, 0x00000000}, 8, "3/4/15(t1,r17,r21); 45/1(#0:1); 26/4(r33,t1,#0); 35/4(#28,#4194520,r33)"},
    {{0x1000FFFF, 0x00000000}, 8, "45/1(#0:1); 36/4(#4194560)"},      // beq zero,zero,self
    {{0x06000004, 0x24020001}, 8, "26/4/15(r33,r16,#0); 1/4/15(r2,#1); 35/4(#30,#4194580,r33)"},
    {{0x04410002, 0}, 8, "26/4/15(r33,r2,#0); 45/1(#0:1); 35/4(#31,#4194572,r33)"},   // bgez
    {{0x18400002, 0}, 8, "26/4/15(r33,r2,#0); 45/1(#0:1); 35/4(#32,#4194572,r33)"},   // blez
    {{0x1C400002, 0}, 8, "26/4/15(r33,r2,#0); 45/1(#0:1); 35/4(#29,#4194572,r33)"},   // bgtz
    {{0x08100001, 0}, 8, "45/1(#0:1); 36/0(#4194308)"},                 // j
    {{0x0C100000, 0x24040001}, 8, "1/4/15(r4,#1); 37/0(#4194304)"},     // jal, argument in the slot
    {{0x03E00008, 0x27BD0020}, 8, "2/4/15(r29,r29,#32); 38/0()"},       // jr ra
    {{0x03200008, 0}, 8, "45/1(#0:1); 36/4(*r25)"},                     // jr t9
    {{0x0320F809, 0}, 8, "45/1(#0:1); 37/0(*r25)"},                     // jalr ra,t9
    // The transfer always translates; a slot without a translation is an
    // assembly placeholder (57) on the slot's address, where the slot runs.
    {{0x10400003, 0x00001010}, 8,
     "3/4/15(t1,r2,#0); 1/4(r2,hi); 26/4(r33,t1,#0); 35/4(#27,#4194576,r33)"},  // mfhi in the slot
    {{0x03E00008, 0x70A40800}, 8, "57/4(@4194564); 38/0()"},           // an unknown word in the slot
    {{0x0C100000, 0x0085001A}, 8, "5/4(lo,r4,r5); 6/4(hi,r4,r5); 37/0(#4194304)"},   // jal; div
    {{0x06000004, 0x00001012}, 8, "26/4/15(r33,r16,#0); 1/4(r2,lo); 35/4(#30,#4194580,r33)"},  // bltz; mflo
    {{0x0320F809, 0x00001010}, 8, "1/4(r2,hi); 37/0(*r25)"},       // jalr; mfhi
    {{0x0320F809, 0x7C00003F}, 8, "57/4(@4194564); 37/0(*r25)"},   // jalr; an unknown word
    {{0x10400003}, 8,
     "3/4/15(t1,r2,#0); 57/4(@4194564); 26/4(r33,t1,#0); 35/4(#27,#4194576,r33)"},  // no delay slot left
    // A transfer in a slot is unpredictable: kept as assembly, not followed.
    {{0x10400003, 0x1000FFFF}, 8,
     "3/4/15(t1,r2,#0); 57/4(@4194564); 26/4(r33,t1,#0); 35/4(#27,#4194576,r33)"},
    // What a slot appended before it failed goes with it (lwl without lwr).
    {{0x03E00008, 0x88820003}, 8, "57/4(@4194564); 38/0()"},
    {{0x50400002, 0}, 4, "untranslated"},   // beql
    // bal is a direct call; to the word after its slot it reads the
    // program counter; bltzal zero is never taken and only links.
    {{0x04110003, 0x24040001}, 8, "1/4/15(r4,#1); 37/0(#4194576)"},   // bal; li a0,1
    {{0x04110001, 0x00000000}, 8, "1/4(r31,#4194568); 45/1(#0:1)"},   // bal .+8; nop
    {{0x04100003, 0x00000000}, 8, "1/4(r31,#4194568); 45/1(#0:1)"},   // bltzal zero
    // A transfer without a translation of its own: its slot first, then
    // the transfer kept as assembly (57 on its own address).
    {{0x04500001, 0}, 8, "45/1(#0:1); 57/4(@4194560)"},               // bltzal v0
    {{0x45030005, 0x24040001}, 4, "untranslated"},                    // bc1tl: slot only when taken
    // Floating-point compares set a condition bit; bc1t and bc1f branch on it.
    {{0x4620103C}, 4, "30/4(fcc0,f2:8,f0:8)"},                        // c.lt.d $f2,$f0
    {{0x462C763C}, 4, "30/4(fcc6,f14:8,f12:8)"},                      // c.lt.d $fcc6,$f14,$f12
    {{0x46001032}, 4, "27/4(fcc0,f2,f0)"},                        // c.eq.s $f2,$f0
    {{0x4620103E}, 4, "32/4(fcc0,f2:8,f0:8)"},                        // c.le.d $f2,$f0
    {{0x46201031}, 4, "untranslated"},                                // c.un.d: a NaN alone
    // movt/movf: a select on the condition bit, its flag source.
    {{0x00011001}, 4, "1/4/15(t1,fcc0); 39/4?28(r2,#0,r2)"},          // movt v0,zero,$fcc0
    {{0x00AC1001}, 4, "1/4/15(t1,fcc3); 39/4?27(r2,r5,r2)"},          // movf v0,a1,$fcc3
    {{0x00AE1001}, 4, "untranslated"},                                // bit 17 set: reserved
    {{0x45010005, 0x24040001}, 8, "1/4/15(r4,#1); 35/4(#28,#4194584,fcc0)"},  // bc1t; li a0,1
    {{0x45000005, 0}, 8, "45/1(#0:1); 35/4(#27,#4194584,fcc0)"},             // bc1f
    {{0x45190005, 0}, 8, "45/1(#0:1); 35/4(#28,#4194584,fcc6)"},             // bc1t $fcc6
    // Loads, stores, moves, arithmetic and conversions of the f registers
    // (56 is a conversion; ?53 marks a floating-point result, and a load
    // or store whose memory side holds a floating-point value).
    {{0xD7C20008}, 4, "2/4(t1,r30,#8); 1/8?53(f2:8,*t1:8)"},         // ldc1 $f2,8(s8)
    {{0xF7CC0008}, 4, "2/4(t1,r30,#8); 1/8?53(*t1:8,f12:8)"},        // sdc1 $f12,8(s8)
    {{0xC7A0FFF8}, 4, "2/4(t1,r29,#-8); 1/4?53(f0,*t1:4)"},            // lwc1 $f0,-8(sp)
    {{0xE7A0FFF8}, 4, "2/4(t1,r29,#-8); 1/4?53(*t1:4,f0)"},            // swc1 $f0,-8(sp)
    {{0x44820000}, 4, "1/4(f0,r2)"},                                 // mtc1 v0,$f0
    {{0x44800000}, 4, "1/4(f0,#0)"},                                 // mtc1 zero,$f0
    {{0x44020800}, 4, "1/4(r2,f1)"},                                 // mfc1 v0,$f1
    {{0x46800321}, 4, "56/8?53(f12:8,f0)"},                          // cvt.d.w $f12,$f0
    {{0x4620000D}, 4, "56/4(f0,f0:8)"},                              // trunc.w.d $f0,$f0
    {{0x46200024}, 4, "56/4(f0,f0:8)"},                              // cvt.w.d $f0,$f0
    {{0x46801320}, 4, "56/4?53(f12,f2)"},                            // cvt.s.w $f12,$f2
    {{0x46201020}, 4, "56/4?53(f0,f2:8)"},                           // cvt.s.d $f0,$f2
    {{0x46002121}, 4, "56/8?53(f4:8,f4)"},                           // cvt.d.s $f4,$f4
    {{0x46200021}, 4, "untranslated"},                               // cvt.d.d: no such format
    {{0x46241080}, 4, "2/8(f2:8,f2:8,f4:8)"},                        // add.d $f2,$f2,$f4
    {{0x46001003}, 4, "5/4(f0,f2,f0)"},                              // div.s $f0,$f2,$f0
    {{0x46201386}, 4, "1/8(f14:8,f2:8)"},                            // mov.d $f14,$f2
    {{0x46200307}, 4, "3/8(f12:8,#0:8,f0:8)"},                       // neg.d $f12,$f0
    // The multiply-adds: the product, then the sum (negated for nmadd).
    {{0x4C406020}, 4, "4/4(t1,f12,f0); 2/4(f0,t1,f2)"},               // madd.s $f0,$f2,$f12,$f0
    {{0x4C8810A9}, 4, "4/8(t1:8,f2:8,f8:8); 3/8(f2:8,t1:8,f4:8)"},    // msub.d $f2,$f4,$f2,$f8
    {{0x4C462031}, 4, "4/8(t1:8,f4:8,f6:8); 2/8(t2:8,t1:8,f2:8); 3/8(f0:8,#0:8,t2:8)"},  // nmadd.d
    {{0x4C462038}, 4, "4/4(t1,f4,f6); 3/4(f0,f2,t1)"},                // nmsub.s $f0,$f2,$f4,$f6
    {{0x4C000026}, 4, "untranslated"},                                // madd.ps
    // The high word of a double's register (FPXX code).
    {{0x44E00000}, 4, "7/8(f0:8,f0:8,#4294967295:8)"},                // mthc1 zero,$f0
    {{0x44E61000}, 4, "7/8(t1:8,f2:8,#4294967295:8); 12/8(t2:8,r6,#32); 8/8(f2:8,t1:8,t2:8)"},  // mthc1 a2,$f2
    {{0x44666000}, 4, "15/4(r6,f12:8,#32)"},                          // mfhc1 a2,$f12
    {{0x44C2F800}, 4, "untranslated"},                               // ctc1
    {{0x46200004}, 4, "untranslated"},                               // sqrt.d
    // The slot of a floating-point branch may be one of them.
    {{0x45010005, 0x44820000}, 8, "1/4(f0,r2); 35/4(#28,#4194584,fcc0)"},  // bc1t; mtc1 v0,$f0
    {{0x04130001, 0}, 4, "untranslated"},   // bgezall
    // hi and lo: named places outside the register list.
    {{0x00001010}, 4, "1/4(r2,hi)"},        // mfhi v0
    {{0x00003812}, 4, "1/4(r7,lo)"},        // mflo a3
    {{0x00800011}, 4, "1/4(hi,r4)"},        // mthi a0
    {{0x00000013}, 4, "1/4(lo,#0)"},        // mtlo zero
    {{0x0085001A}, 4, "5/4(lo,r4,r5); 6/4(hi,r4,r5)"},       // div zero,a0,a1
    {{0x0085001B}, 4, "5/4(lo,r4,r5); 6/4(hi,r4,r5)"},       // divu zero,a0,a1
    {{0x00E20018}, 4, "4/4(t1,r7,r2); 4/4(t2:8,r7,r2); 13/4(hi,t2:8,#32); 1/4(lo,t1)"},  // mult a3,v0
    {{0x00A001F4}, 4, "45/1(#0:1)"},        // teq a1,zero,7: gcc's division-by-zero check
    {{0x00000034}, 4, "untranslated"},      // teq zero,zero: a trap that ends the path
    {{0x00A41027}, 4, "8/4(t1,r5,r4); 11/4(r2,t1)"},         // nor v0,a1,a0
    {{0x00001027}, 4, "8/4(t1,#0,#0); 11/4(r2,t1)"},         // nor v0,zero,zero
    {{0x7C021620}, 4, "14/4(t1,r2,#16); 13/4(r2,t1,#16)"},   // seh v0,v0
    {{0x7C051420}, 4, "14/4(t1,r5,#24); 13/4(r2,t1,#24)"},   // seb v0,a1
    {{0x84880004}, 4, "2/4(t1,r4,#4); 1/4(r8,*t1:2)"},         // lh t0,4(a0)
    {{0x72042002}, 4, "4/4(r4,r16,r4)"},    // mul a0,s0,a0
    // hi:lo as one 8-byte value, the product added or taken away.
    {{0x70A40000}, 4,
     "12/4(t1:8,hi,#32); 7/4(t2:8,lo,#4294967295:8); 8/4(t3:8,t1:8,t2:8); 4/4(t4:8,r5,r4); "
     "2/4(t5:8,t3:8,t4:8); 1/4(lo,t5:8); 13/4(hi,t5:8,#32)"},      // madd a1,a0
    {{0x72020004}, 4,
     "12/4(t1:8,hi,#32); 7/4(t2:8,lo,#4294967295:8); 8/4(t3:8,t1:8,t2:8); 4/4(t4:8,r16,r2); "
     "3/4(t5:8,t3:8,t4:8); 1/4(lo,t5:8); 13/4(hi,t5:8,#32)"},      // msub s0,v0
    // In a delay slot: the branch's three micro-instructions and the seven.
    {{0x10A00003, 0x70A40001}, 8,
     "3/4/15(t1,r5,#0); 12/4(t2:8,hi,#32); 7/4(t3:8,lo,#4294967295:8); 8/4(t4:8,t2:8,t3:8); 4/4(t5:8,r5,r4); "
     "2/4(t6:8,t4:8,t5:8); 1/4(lo,t6:8); 13/4(hi,t6:8,#32); 26/4(r33,t1,#0); 35/4(#27,#4194576,r33)"},  // beq a1,zero; maddu
    // Writing register zero does nothing.
    {{0x03E00025}, 4, "45/1(#0:1)"},        // move zero,ra (or zero,ra,zero)
    {{0x24000005}, 4, "45/1(#0:1)"},        // addiu zero,zero,5
    {{0x8C800000}, 4, "45/1(#0:1)"},        // lw zero,0(a0)
    {{0x00000040}, 4, "45/1(#0:1)"},        // sll zero,zero,1 (ssnop)
    {{0x7C804940}, 4, "45/1(#0:1)"},        // ext zero,a0,5,10
    // MIPS32r2 bit fields: the field's mask, no shift where the field
    // starts at bit 0, no mask where it ends at bit 31; a field past bit
    // 31 (or an insert whose end is below its start) is not defined.
    {{0x7C824940}, 4, "15/4(t1,r4,#5); 7/4(r2,t1,#1023)"},        // ext v0,a0,5,10
    {{0x7C823800}, 4, "7/4(r2,r4,#255)"},                        // ext v0,a0,0,8
    {{0x7C823E00}, 4, "15/4(r2,r4,#24)"},                        // ext v0,a0,24,8
    {{0x7C823F80}, 4, "untranslated"},                           // ext v0,a0,30,8
    {{0x7CA2E544}, 4, "7/4(t1,r5,#255); 14/4(t2,t1,#21); 7/4(t3,r2,#3760193535); 8/4(r2,t3,t2)"},  // ins v0,a1,21,8
    {{0x7CA21944}, 4, "untranslated"},                           // ins with msb 3 below lsb 5
    // Rotates right (a count of 0 is a move; the variable count is taken
    // modulo 32 both ways), the byte swap within halfwords, clz (63?8
    // __clz), and the thread pointer (63?32); rdhwr of another hardware
    // register stays.
    {{0x002411C2}, 4, "15/4(t1,r4,#7); 14/4(t2,r4,#25); 8/4(r2,t1,t2)"},  // ror v0,a0,7
    {{0x00241002}, 4, "1/4(r2,r4)"},                                      // ror v0,a0,0
    {{0x00A41046}, 4, "7/4(t1,r5,#31); 15/4(t2,r4,t1); 3/4(t3,#0,t1); 7/4(t4,t3,#31); 14/4(t5,r4,t4); 8/4(r2,t2,t5)"},
    {{0x7C0410A0}, 4, "15/4(t1,r4,#8); 7/4(t2,t1,#16711935); 14/4(t3,r4,#8); 7/4(t4,t3,#4278255360); 8/4(r2,t2,t4)"},
    {{0x70821020}, 4, "63/4?8(r2,r4)"},                                   // clz v0,a0
    {{0x7C03E83B}, 4, "63/4?32(r3)"},                                     // rdhwr v1,$29
    {{0x7C03103B}, 4, "untranslated"},                                    // rdhwr v1,$2
};

TEST(MipsTranslator, Cases)
{
    for (const Case& c : kCases) {
        for (bool bigEndian : {true, false}) {
            MipsMicroCode code = Translate(c.words, bigEndian);
            SCOPED_TRACE(std::string(mips_disassemble(kAt, c.words[0])) + (bigEndian ? " (MIPS)" : " (MIPSLE)"));
            EXPECT_EQ(Print(code), c.code);
            EXPECT_EQ(code.length, c.length);
            EXPECT_EQ(code.address, kAt);
        }
    }
}

// An lwl/lwr (swl/swr) pair is one word access; which offsets pair up,
// and where the word starts, depends on the byte order (as gcc emits them).
TEST(MipsTranslator, UnalignedPairsByByteOrder)
{
    struct PairCase {
        std::vector<uint32_t> words;
        bool bigEndian;
        int length;
        const char* code;
    };
    const PairCase cases[] = {
        {{0x88820001, 0x98820004}, true, 8, "2/4(t1,r4,#1); 1/4(r2,*t1:4)"},   // lwl v0,1(a0); lwr v0,4(a0)
        {{0x88820004, 0x98820001}, false, 8, "2/4(t1,r4,#1); 1/4(r2,*t1:4)"},  // lwl v0,4(a0); lwr v0,1(a0)
        {{0xA8850001, 0xB8850004}, true, 8, "2/4(t1,r4,#1); 1/4(*t1:4,r5)"},   // swl a1,1(a0); swr a1,4(a0)
        {{0xA8850004, 0xB8850001}, false, 8, "2/4(t1,r4,#1); 1/4(*t1:4,r5)"},  // swl a1,4(a0); swr a1,1(a0)
        {{0x88820001, 0x98820004}, false, 4, "untranslated"},  // the other order's pair
        {{0x88820004, 0x98820001}, true, 4, "untranslated"},
        {{0xA8850001, 0xB8850004}, false, 4, "untranslated"},
        // Offsets do not wrap round 16 bits.
        {{0x88A28000, 0x98A27FFD}, false, 4, "untranslated"},  // lwl v0,-32768(a1); lwr v0,32765(a1)
        {{0x88A27FFF, 0x98A28002}, true, 4, "untranslated"},   // lwl v0,32767(a1); lwr v0,-32766(a1)
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(std::string(mips_disassemble(kAt, c.words[0])) + (c.bigEndian ? " (MIPS)" : " (MIPSLE)"));
        MipsMicroCode code = Translate(c.words, c.bigEndian);
        EXPECT_EQ(Print(code), c.code);
        EXPECT_EQ(code.length, c.length);
    }
}

TEST(MipsTranslator, GotSlotOnlyInPicCode)
{
    EXPECT_EQ(Print(Translate({0x8F998010}, true, true)), "1/4(r25,got(-32752))");
    EXPECT_EQ(Print(Translate({0x8F848010}, true, true)), "1/4(r4,got(-32752))");  // lw a0
    EXPECT_EQ(Print(Translate({0x8F848010}, true, false)), "2/4(t1,r28,#-32752); 1/4(r4,*t1:4)");
}

TEST(MipsTranslator, RowsMatchTheDecoder)
{
    ASSERT_EQ(kMipsTranslationCount, kMipsOpcodeCount);
    for (size_t i = 0; i < kMipsOpcodeCount; i++)
        EXPECT_STREQ(kMipsTranslations[i].mnemonic, kMipsOpcodes[i].mnemonic) << i;
}

// Random words: bounded, no crash, and every temporary is made (first
// appears) as the plain destination of an op, in number order.
TEST(MipsTranslator, RandomWordsKeepTheShapeRules)
{
    std::mt19937 rng(5107);
    int translated = 0;
    for (int n = 0; n < 100000; n++) {
        size_t size = rng() % 13;
        std::vector<uint8_t> bytes(size);
        for (auto& b : bytes)
            b = uint8_t(rng());
        MipsMicroCode code;
        ASSERT_TRUE(MipsTranslator::GenerateCode(bytes.data(), bytes.size(), rng() & ~3u, n & 1, n & 2, code));
        ASSERT_LE(code.count, MipsMicroCode::kCapacity);
        ASSERT_TRUE(code.length == 4 || code.length == 8);
        ASSERT_EQ(code.translated, code.count > 0);
        translated += code.translated;
        int seen = 0;
        for (int i = 0; i < code.count; i++) {
            const MipsMicroOperand* ops[] = {&code.ops[i].a, &code.ops[i].b, &code.ops[i].c};
            for (int k = 0; k < 3; k++) {
                const MipsMicroOperand& o = *ops[k];
                if (o.kind != MipsMicroOperand::Temp)
                    continue;
                ASSERT_GE(o.temp, 1);
                ASSERT_LE(o.temp, code.tempCount);
                if (o.temp > seen) {
                    ASSERT_EQ(o.temp, seen + 1) << Print(code);
                    ASSERT_EQ(k, 0) << Print(code);
                    ASSERT_EQ(o.memory, 0) << Print(code);
                    seen = o.temp;
                }
            }
        }
    }
    EXPECT_GT(translated, 10000);
}

}  // namespace
