// The x86 translator: instruction bytes of both modes -> decoder text ->
// micro-instructions, one row per case and translation class; rep
// stos/movs as memset/memcpy calls; instructions left untranslated.
#include <gtest/gtest.h>

#include "processors/x86/X86TranslationTable.h"
#include "tests/processors/x86/X86TranslatorTestSupport.h"

using namespace x86test;

namespace {

struct Case {
    bool is64;
    const char *bytes;
    const char *text;  // the decoder's text, to show what is translated
    const char *micro; // "" when the instruction stays untranslated
};

void Check(const Case &c)
{
    std::vector<uint8_t> bytes = Hex(c.bytes);
    char text[128];
    Address at(0x401000);
    int length = Cpu(c.is64).Disassemble(bytes.data(), at, text, sizeof text);
    EXPECT_EQ(length, static_cast<int>(bytes.size())) << c.bytes;
    EXPECT_STREQ(text, c.text) << c.bytes;
    Translation t(c.is64);
    t.Run(bytes);
    EXPECT_TRUE(t.answer);
    EXPECT_EQ(t.code.length, static_cast<int>(bytes.size())) << c.text;
    EXPECT_EQ(t.Text(), c.micro) << c.text;
    EXPECT_EQ(t.code.translated, c.micro[0] ? 1 : 0) << c.text;
}

const bool X32 = false, X64 = true;

// op numbers: 1 assign, 2 add, 3 sub, 4 mul, 5 div, 6 rem, 7 and, 8 or,
// 9 xor, 11 complement, 13 sar, 14 shl, 15 shr, 26 compare, 27-32
// comparisons, 35 conditional goto, 36 goto, 37 call, 38 return, 39
// select, 42 push, 43 pop, 45 nop.
const Case kArithmetic[] = {
    {X32, "83 c0 10", "add eax, 0x10", "2/4/15(eax,eax,16)"},
    {X32, "83 c0 fc", "add eax, 0xfffffffc", "2/4/15(eax,eax,-4)"},
    // A 32-bit operation's immediate is signed in 64-bit code too; a
    // 64-bit operation's arrives sign-extended.
    {X64, "83 c0 fc", "add eax, 0xfffffffc", "2/4/15(eax,eax,-4)"},
    {X64, "b8 ff ff ff ff", "mov eax, 0xffffffff", "1/4/0(eax,-1)"},
    {X64, "83 f8 fb", "cmp eax, 0xfffffffb", "26/4/15(eflags,eax,-5)"},
    {X64, "48 83 c0 fc", "add rax, 0xfffffffffffffffc", "2/8/15(rax,rax,-4)"},
    {X64, "48 83 c0 10", "add rax, 0x10", "2/8/15(rax,rax,16)"},
    {X32, "01 45 f8", "add [ebp-0x8], eax", "3/4/0(t1,ebp,8); 2/4/15([t1]:4,[t1]:4,eax)"},
    {X32, "02 03", "add al, [ebx]", "2/1/15(al,al,[ebx]:1)"},
    {X32, "83 e0 f0", "and eax, 0xfffffff0", "7/4/12(eax,eax,-16)"},
    {X32, "09 c8", "or eax, ecx", "8/4/15(eax,eax,ecx)"},
    {X32, "31 c0", "xor eax, eax", "9/4/15(eax,eax,eax)"},
    {X32, "83 ec 10", "sub esp, 0x10", "3/4/15(esp,esp,16)"},
    {X64, "48 83 ec 18", "sub rsp, 0x18", "3/8/15(rsp,rsp,24)"},
    {X32, "41", "inc ecx", "2/4/15(ecx,ecx,1)"},
    {X32, "ff 08", "dec dword [eax]", "3/4/15([eax]:4,[eax]:4,1)"},
    {X32, "fe 00", "inc byte [eax]", "2/1/15([eax]:1,[eax]:1,1)"},
    {X32, "83 f8 05", "cmp eax, 0x5", "26/4/15(eflags,eax,5)"},
    {X32, "80 38 00", "cmp byte [eax], 0x0", "26/1/15(eflags,[eax]:1,0)"},
    {X64, "48 39 c8", "cmp rax, rcx", "26/8/15(eflags,rax,rcx)"},
    {X32, "85 c0", "test eax, eax", "26/4/15(eflags,eax,0)"},
    {X32, "85 d8", "test eax, ebx", "7/4/15(t1,eax,ebx); 26/4/15(eflags,t1,0)"},
    {X32, "a8 01", "test al, 0x1", "7/1/15(t1,al,1); 26/1/15(eflags,t1,0)"},
    {X32, "c1 e0 02", "shl eax, 0x2", "14/4/15(eax,eax,2)"},
    {X32, "d1 e8", "shr eax, 1", "15/4/15(eax,eax,1)"},
    {X32, "d3 fa", "sar edx, cl", "13/4/15(edx,edx,cl)"},
    {X32, "d1 e0", "shl eax, 1", "14/4/15(eax,eax,1)"},
    // neg is 0 - x, not is the complement.
    {X32, "f7 d8", "neg eax", "3/4/15(eax,0,eax)"},
    {X32, "f6 18", "neg byte [eax]", "3/1/15([eax]:1,0,[eax]:1)"},
    {X32, "f7 d0", "not eax", "11/4/0(eax,eax)"},
    // The sign of the accumulator through the data register.
    {X32, "99", "cdq ", "13/4/0(edx,eax,31)"},
    {X64, "48 99", "cqo ", "13/8/0(rdx,rax,63)"},
};

const Case kMultiplyDivide[] = {
    {X32, "0f af c1", "imul eax, ecx", "4/4/15(eax,eax,ecx)"},
    // imul r, r/m, imm multiplies the source by the immediate.
    {X32, "6b c1 0c", "imul eax, ecx, 0xc", "4/4/15(eax,ecx,12)"},
    {X32, "69 43 04 e8 03 00 00", "imul eax, [ebx+0x4], 0x3e8",
     "2/4/0(t1,ebx,4); 4/4/15(eax,[t1]:4,0x3e8)"},
    // A one-operand multiply sets the carry (and the overflow, which jo
    // reads as the carry) when the high half is not the low half's
    // extension: eflags = 0 compare x, x the high half (mul) or the high
    // half ^ the low half's sign (imul).
    {X32, "f7 e1", "mul ecx",
     "4/4/0(t1,eax,ecx); 4/4/0(t2,eax,ecx); 13/4/0(edx,t2,32); 1/4/0(eax,t1); 26/4/15(eflags,0,edx)"},
    {X32, "f7 2b", "imul dword [ebx]",
     "4/4/0(t1,eax,[ebx]:4); 4/4/0(t2,eax,[ebx]:4); 13/4/0(edx,t2,32); 1/4/0(eax,t1); "
     "13/4/0(t3,eax,31); 9/4/0(t4,edx,t3); 26/4/15(eflags,0,t4)"},
    // Byte and word forms take their size from the operand.
    {X32, "f6 e1", "mul cl", "4/1/0(ax,al,cl); 26/1/15(eflags,0,ah)"},
    {X32, "f6 2b", "imul byte [ebx]", "4/1/0(ax,al,[ebx]:1); 13/1/0(t1,al,7); 9/1/0(t2,ah,t1); 26/1/15(eflags,0,t2)"},
    {X32, "66 f7 e1", "mul cx",
     "4/2/0(t1,ax,cx); 4/2/0(t2,ax,cx); 13/2/0(dx,t2,16); 1/2/0(ax,t1); 26/2/15(eflags,0,dx)"},
    // rdx:rax = rax * s: the high half of the unsigned (mul) or signed
    // (imul) product is an intrinsic (63{6} __umulh, 63{7} __mulh), taken
    // before rax changes.
    {X64, "48 f7 e1", "mul rcx", "63{6}/8/0(t1,rax,rcx); 4/8/0(rax,rax,rcx); 1/8/0(rdx,t1); 26/8/15(eflags,0,rdx)"},
    {X64, "48 f7 2f", "imul qword [rdi]",
     "63{7}/8/0(t1,rax,[rdi]:8); 4/8/0(rax,rax,[rdi]:8); 1/8/0(rdx,t1); 13/8/0(t2,rax,63); 9/8/0(t3,rdx,t2); "
     "26/8/15(eflags,0,t3)"},
    {X64, "48 f7 e2", "mul rdx", "63{6}/8/0(t1,rax,rdx); 4/8/0(rax,rax,rdx); 1/8/0(rdx,t1); 26/8/15(eflags,0,rdx)"},
    {X32, "f7 f1", "div ecx", "5/4/15(t1,eax,ecx); 6/4/15(t2,eax,ecx); 1/4/0(eax,t1); 1/4/0(edx,t2)"},
    {X32, "f6 f1", "div cl", "5/1/15(t1,ax,cl); 6/1/15(t2,ax,cl); 1/1/0(al,t1); 1/1/0(ah,t2)"},
    {X32, "f6 3b", "idiv byte [ebx]",
     "5/1/15(t1,ax,[ebx]:1); 6/1/15(t2,ax,[ebx]:1); 1/1/0(al,t1); 1/1/0(ah,t2)"},
    {X32, "66 f7 f9", "idiv cx", "5/2/15(t1,ax,cx); 6/2/15(t2,ax,cx); 1/2/0(ax,t1); 1/2/0(dx,t2)"},
    {X64, "48 f7 f9", "idiv rcx", "5/8/15(t1,rax,rcx); 6/8/15(t2,rax,rcx); 1/8/0(rax,t1); 1/8/0(rdx,t2)"},
};

const Case kMoves[] = {
    {X32, "89 45 f8", "mov [ebp-0x8], eax", "3/4/0(t1,ebp,8); 1/4/0([t1]:4,eax)"},
    {X32, "8b 44 24 04", "mov eax, [esp+0x4]", "2/4/0(t1,esp,4); 1/4/0(eax,[t1]:4)"},
    {X32, "8b 44 b3 10", "mov eax, [ebx+esi*4+0x10]",
     "4/4/0(t1,esi,4); 2/4/0(t2,t1,16); 2/4/0(t3,ebx,t2); 1/4/0(eax,[t3]:4)"},
    {X32, "88 08", "mov [eax], cl", "1/1/0([eax]:1,cl)"},
    {X32, "c6 00 01", "mov byte [eax], 0x1", "1/1/0([eax]:1,1)"},
    {X32, "c7 45 fc 00 00 00 00", "mov dword [ebp-0x4], 0x0", "3/4/0(t1,ebp,4); 1/4/0([t1]:4,0)"},
    {X32, "66 89 08", "mov [eax], cx", "1/2/0([eax]:2,cx)"},
    {X32, "a1 00 10 40 00", "mov eax, [0x401000]", "1/4/0(eax,[0x401000]:4)"},
    {X32, "a1 00 10 00 80", "mov eax, [0x80001000]", "1/4/0(eax,[0x80001000]:4)"},
    {X64, "48 8b 45 f8", "mov rax, [rbp-0x8]", "3/4/0(t1,rbp,8); 1/8/0(rax,[t1]:8)"},
    {X64, "48 8b 05 00 01 00 00", "mov rax, [0x401107]", "1/8/0(rax,[0x401107]:8)"},
    {X64, "48 c7 c0 ff ff ff ff", "mov rax, 0xffffffffffffffff", "1/8/0(rax,-1)"},
    {X32, "0f be 03", "movsx eax, byte [ebx]", "1/4/0(eax,[ebx]:1)"},
    {X64, "48 63 c1", "movsxd rax, ecx", "1/8/0(rax,ecx)"},
    {X32, "0f b6 c1", "movzx eax, cl", "7/4/0(eax,cl,255)"},
    {X32, "0f b7 03", "movzx eax, word [ebx]", "7/4/0(eax,[ebx]:2,0xffff)"},
    {X32, "8d 43 04", "lea eax, [ebx+0x4]", "2/4/0(t1,ebx,4); 1/4/0(eax,t1)"},
    {X32, "8d 04 89", "lea eax, [ecx+ecx*4]", "4/4/0(t1,ecx,4); 2/4/0(t2,ecx,t1); 1/4/0(eax,t2)"},
    {X64, "48 8d 05 f9 ff ff ff", "lea rax, [rip-0x7]", "1/8/0(rax,0x401000)"},
    // A 32-bit lea of 64-bit code reads the low halves of its registers.
    {X64, "8d 7d 05", "lea edi, [rbp+0x5]", "2/4/0(t1,ebp,5); 1/4/0(edi,t1)"},
    {X64, "42 8d 04 02", "lea eax, [rdx+r8]", "2/4/0(t1,edx,r8); 1/4/0(eax,t1)"},
    {X64, "48 8d 7d 05", "lea rdi, [rbp+0x5]", "2/4/0(t1,rbp,5); 1/8/0(rdi,t1)"},
    // The compilers' padding inside a procedure reads no register.
    {X32, "8d 76 00", "lea esi, [esi+0x0]", "45/1/0(0)"},
    {X32, "8d b4 26 00 00 00 00", "lea esi, [esi+0x0]", "45/1/0(0)"},
    {X32, "8d 76 04", "lea esi, [esi+0x4]", "2/4/0(t1,esi,4); 1/4/0(esi,t1)"},
    // gcc -O0 makes room for a double argument with lea: a step of the
    // stack pointer like sub, whatever register it is done from.
    {X32, "8d 64 24 f8", "lea esp, [esp-0x8]", "3/4/0(esp,esp,8)"},
    {X32, "8d 64 24 04", "lea esp, [esp+0x4]", "2/4/0(esp,esp,4)"},
    {X64, "48 8d 64 24 f0", "lea rsp, [rsp-0x10]", "3/8/0(rsp,rsp,16)"},
    {X32, "8d 65 f8", "lea esp, [ebp-0x8]", "3/4/0(t1,ebp,8); 1/4/0(esp,t1)"},
    // The low halves of r8-r15 are those registers.
    {X64, "44 89 c0", "mov eax, r8d", "1/4/0(eax,r8)"},
    {X64, "41 89 c1", "mov r9d, eax", "1/4/0(r9,eax)"},
    {X32, "98", "cwde ", "1/4/0(eax,ax)"},
    {X64, "48 98", "cdqe ", "1/8/0(rax,eax)"},
    {X32, "0f 44 c1", "cmovz eax, ecx", "39{27}/4/0(eax,ecx,eax)"},
    {X32, "0f 42 c1", "cmovb eax, ecx", "39{60}/4/0(eax,ecx,eax)"},
    {X32, "0f 46 c1", "cmovbe eax, ecx", "39{62}/4/0(eax,ecx,eax)"},
    {X64, "48 0f 4f c1", "cmovg rax, rcx", "39{29}/8/0(rax,rcx,rax)"},
};

const Case kStack[] = {
    {X32, "55", "push ebp", "42/4/0(ebp)"},
    {X32, "6a 10", "push 0x10", "42/4/0(16)"},
    {X32, "ff 75 08", "push dword [ebp+0x8]", "2/4/0(t1,ebp,8); 42/4/0([t1]:4)"},
    {X32, "5d", "pop ebp", "43/4/0(ebp)"},
    {X64, "55", "push rbp", "42/8/0(rbp)"},
    {X64, "41 5c", "pop r12", "43/8/0(r12)"},
    {X32, "c9", "leave ", "1/4/0(esp,ebp); 43/4/0(ebp)"},
    {X64, "c9", "leave ", "1/8/0(rsp,rbp); 43/8/0(rbp)"},
    {X32, "90", "nop ", "45/1/0(0)"},
    {X32, "0f 1f 40 00", "nop [eax+0x0]", "45/1/0(0)"},
};

const Case kControl[] = {
    {X32, "e8 00 00 00 00", "call 0x401005", "37/4/0(0x401005)"},
    // A register and a memory slot stay distinct.
    {X32, "ff d0", "call eax", "37/4/0(eax)"},
    {X32, "ff 10", "call dword near [eax]", "37/4/0([eax]:4)"},
    {X32, "ff 15 00 20 40 00", "call dword near [0x402000]", "37/4/0([0x402000]:4)"},
    {X64, "ff 15 10 00 00 00", "call qword near [0x401016]", "37/8/0([0x401016]:8)"},
    {X64, "41 ff d3", "call r11", "37/8/0(r11)"},
    {X32, "eb fe", "jmp 0x401000", "36/4/0(0x401000)"},
    {X32, "ff e0", "jmp eax", "36/4/0(eax)"},
    {X32, "ff 24 85 00 20 40 00", "jmp dword near [eax*4+0x402000]",
     "4/4/0(t1,eax,4); 2/4/0(t2,t1,0x402000); 36/4/0([t2]:4)"},
    {X32, "74 00", "jz 0x401002", "35/4/0(27,0x401002,eflags)"},
    {X32, "75 10", "jnz 0x401012", "35/4/0(28,0x401012,eflags)"},
    {X32, "72 00", "jb 0x401002", "35/4/0(60,0x401002,eflags)"},
    {X32, "76 00", "jbe 0x401002", "35/4/0(62,0x401002,eflags)"},
    {X32, "7f 00", "jg 0x401002", "35/4/0(29,0x401002,eflags)"},
    // js and jns are different comparisons.
    {X32, "78 00", "js 0x401002", "35/4/0(30,0x401002,eflags)"},
    {X32, "79 00", "jns 0x401002", "35/4/0(31,0x401002,eflags)"},
    {X32, "0f 84 00 00 00 80", "jz dword 0x80401006", "35/4/0(27,0x80401006,eflags)"},
    {X64, "0f 8c 00 00 00 00", "jl dword 0x401006", "35/8/0(30,0x401006,eflags)"},
    // jecxz jumps when the count register is zero.
    {X32, "e3 00", "jecxz 0x401002", "35/4/0(27,0x401002,ecx)"},
    {X64, "e3 00", "jrcxz 0x401002", "35/8/0(27,0x401002,rcx)"},
    {X32, "c3", "ret ", "38/4/0()"},
    {X32, "c2 08 00", "ret 0x8", "38/4/0(8)"},
    {X64, "c3", "ret ", "38/8/0()"},
    // The set conditions agree with the jumps; a set leaves the flags
    // alone (no mask). The carry conditions compare unsigned.
    {X32, "0f 92 c0", "setb al", "60/1/0(al,eflags,0)"},
    {X32, "0f 93 c0", "setnb al", "61/1/0(al,eflags,0)"},
    {X32, "0f 96 c0", "setbe al", "62/1/0(al,eflags,0)"},
    {X32, "0f 97 c0", "seta al", "59/1/0(al,eflags,0)"},
    {X32, "0f 94 c0", "setz al", "27/1/0(al,eflags,0)"},
    {X32, "0f 95 c1", "setnz cl", "28/1/0(cl,eflags,0)"},
    {X32, "0f 98 c0", "sets al", "30/1/0(al,eflags,0)"},
    {X32, "0f 99 c0", "setns al", "31/1/0(al,eflags,0)"},
    {X32, "0f 9e c0", "setle al", "32/1/0(al,eflags,0)"},
    {X32, "0f 9f 00", "setg [eax]", "29/1/0([eax]:1,eflags,0)"},
};

// rep stos/movs: the byte count (count register shifted by the element
// size) is the third argument, and the pointers advance by it. The
// registers the call may change and the instruction does not are kept
// across it.
const Case kRepString[] = {
    {X32, "f3 ab", "rep stosd ",
     "14/4/0(t1,ecx,2); 1/4/0(t2,eax); 1/4/0(t3,edx); 42/4/0(t1); 42/4/0(eax); 42/4/0(edi); "
     "37/4/0('memset'); 2/4/0(esp,esp,12); 1/4/0(eax,t2); 1/4/0(edx,t3); 2/4/0(edi,edi,t1); 1/4/0(ecx,0)"},
    {X32, "f3 aa", "rep stosb ",
     "14/4/0(t1,ecx,0); 1/4/0(t2,eax); 1/4/0(t3,edx); 42/4/0(t1); 42/4/0(eax); 42/4/0(edi); "
     "37/4/0('memset'); 2/4/0(esp,esp,12); 1/4/0(eax,t2); 1/4/0(edx,t3); 2/4/0(edi,edi,t1); 1/4/0(ecx,0)"},
    {X32, "f3 66 ab", "rep stosw ",
     "14/4/0(t1,ecx,1); 1/4/0(t2,eax); 1/4/0(t3,edx); 42/4/0(t1); 42/4/0(eax); 42/4/0(edi); "
     "37/4/0('memset'); 2/4/0(esp,esp,12); 1/4/0(eax,t2); 1/4/0(edx,t3); 2/4/0(edi,edi,t1); 1/4/0(ecx,0)"},
    {X32, "f3 a4", "rep movsb ",
     "14/4/0(t1,ecx,0); 1/4/0(t2,eax); 1/4/0(t3,edx); 42/4/0(t1); 42/4/0(esi); 42/4/0(edi); "
     "37/4/0('memcpy'); 2/4/0(esp,esp,12); 1/4/0(eax,t2); 1/4/0(edx,t3); 2/4/0(esi,esi,t1); "
     "2/4/0(edi,edi,t1); 1/4/0(ecx,0)"},
    {X32, "f3 a5", "rep movsd ",
     "14/4/0(t1,ecx,2); 1/4/0(t2,eax); 1/4/0(t3,edx); 42/4/0(t1); 42/4/0(esi); 42/4/0(edi); "
     "37/4/0('memcpy'); 2/4/0(esp,esp,12); 1/4/0(eax,t2); 1/4/0(edx,t3); 2/4/0(esi,esi,t1); "
     "2/4/0(edi,edi,t1); 1/4/0(ecx,0)"},
    // 64-bit code: the fill or copy as a statement of its own (63{33}
    // memset, 63{34} memcpy, 63{29} the link of their last two operands),
    // which changes no register the routine's calling rules would.
    {X64, "f3 48 ab", "rep stosq ",
     "14/8/0(t1,rcx,3); 63{29}/8/0(t2,rax,t1); 63{33}/8/0(-,rdi,t2); 2/8/0(rdi,rdi,t1); 1/8/0(rcx,0)"},
    {X64, "f3 48 a5", "rep movsq ",
     "14/8/0(t1,rcx,3); 63{29}/8/0(t2,rsi,t1); 63{34}/8/0(-,rdi,t2); 2/8/0(rsi,rsi,t1); 2/8/0(rdi,rdi,t1); "
     "1/8/0(rcx,0)"},
    {X64, "f3 aa", "rep stosb ",
     "14/8/0(t1,rcx,0); 63{29}/8/0(t2,rax,t1); 63{33}/8/0(-,rdi,t2); 2/8/0(rdi,rdi,t1); 1/8/0(rcx,0)"},
};

// Scalar SSE: an xmm register stands for its low double (or float);
// compares are marked floating point ({53}) so that the carry conditions
// that read them are plain orders; 56 is a conversion ({53}: to floating
// point). movsd and movss move floating-point values ({53}: the memory side
// holds one); movq and movd move integers as well.
const Case kSse[] = {
    {X64, "f2 0f 10 45 f8", "movsd xmm0, [rbp-0x8]", "3/4/0(t1,rbp,8); 1{53}/8/0(xmm0,[t1]:8)"},
    {X64, "f2 0f 11 4d f0", "movsd [rbp-0x10], xmm1", "3/4/0(t1,rbp,16); 1{53}/8/0([t1]:8,xmm1)"},
    {X64, "f3 0f 10 05 10 00 00 00", "movss xmm0, [0x401018]", "1{53}/4/0(xmm0,[0x401018]:4)"},
    {X64, "f3 48 0f 7e 45 f8", "movq xmm0, [rbp-0x8]", "3/4/0(t1,rbp,8); 1/8/0(xmm0,[t1]:8)"},
    {X64, "66 0f 28 c8", "movapd xmm1, xmm0", "1/8/0(xmm1,xmm0)"},
    {X64, "66 0f 10 d8", "movupd xmm3, xmm0", "1/8/0(xmm3,xmm0)"},
    {X64, "0f 10 e0", "movups xmm4, xmm0", "1/8/0(xmm4,xmm0)"},
    {X64, "66 48 0f 7e d0", "movd rax, xmm2", "1/8/0(rax,xmm2)"},
    {X64, "66 48 0f 6e c0", "movd xmm0, rax", "1/8/0(xmm0,rax)"},
    {X64, "66 0f 2f c1", "comisd xmm0, xmm1", "26{53}/8/15(eflags,xmm0,xmm1)"},
    {X64, "66 0f 2e 45 f8", "ucomisd xmm0, [rbp-0x8]", "3/4/0(t1,rbp,8); 26{53}/8/15(eflags,xmm0,[t1]:8)"},
    {X64, "f2 0f 58 c1", "addsd xmm0, xmm1", "2/8/0(xmm0,xmm0,xmm1)"},
    {X64, "f3 0f 5e c1", "divss xmm0, xmm1", "5/4/0(xmm0,xmm0,xmm1)"},
    {X64, "66 0f ef c0", "pxor xmm0, xmm0", "1/8/0(xmm0,0)"},
    // With another operand: the low 8 bytes, bit by bit (a sign mask);
    // xorps on a float would name part of a place, and stays.
    {X64, "66 0f ef c1", "pxor xmm0, xmm1", "9/8/0(xmm0,xmm0,xmm1)"},
    {X64, "66 0f 57 0d 1c 3f 00 00", "xorpd xmm1, [0x404F24]", "9/8/0(xmm1,xmm1,[0x404f24]:8)"},
    {X64, "0f 57 c1", "xorps xmm0, xmm1", ""},
    // punpckldq: the source's low double word above the destination's.
    {X64, "66 0f 62 c1", "punpckldq xmm0, xmm1", "7/8/0(t1,xmm0,0xffffffff); 14/8/0(t2,xmm1,32); 8/8/0(xmm0,t1,t2)"},
    {X32, "0f 62 c1", "punpckldq mm0, mm1", ""},
    // unpcklpd leaves the destination's low double as it was.
    {X64, "66 0f 14 d3", "unpcklpd xmm2, xmm3", "45/1/0(0)"},
    {X64, "f2 0f 2a c0", "cvtsi2sd xmm0, eax", "56{53}/8/0(xmm0,eax)"},
    {X64, "f3 0f 5a c1", "cvtss2sd xmm0, xmm1", "56{53}/8/0(xmm0,xmm1)"},
    {X64, "f2 0f 2c c0", "cvttsd2si eax, xmm0", "56/4/0(eax,xmm0)"},
    // Without operands movsd is the string move (the direction flag clear).
    {X32, "a5", "movsd ", "1/4/0(t1,[esi]:4); 1/4/0([edi]:4,t1); 2/4/0(esi,esi,4); 2/4/0(edi,edi,4)"},
    {X64, "a5", "movsd ", "1/4/0(t1,[rsi]:4); 1/4/0([rdi]:4,t1); 2/8/0(rsi,rsi,4); 2/8/0(rdi,rdi,4)"},
    {X64, "f3 0f 1e fa", "endbr64 ", "45/1/0(0)"},
    // The packed moves to or from memory take all 16 bytes (a saved xmm6,
    // a structure copied into the outgoing arguments, 16 bytes cleared
    // with a zeroed register), as the integer moves of whole registers do.
    {X64, "0f 11 74 24 40", "movups [rsp+0x40], xmm6", "2/4/0(t1,rsp,64); 1/16/0([t1]:16,xmm6)"},
    {X64, "0f 10 74 24 40", "movups xmm6, [rsp+0x40]", "2/4/0(t1,rsp,64); 1/16/0(xmm6,[t1]:16)"},
    {X64, "0f 29 04 24", "movaps [rsp], xmm0", "1/16/0([rsp]:16,xmm0)"},
    {X64, "f3 0f 6f 07", "movdqu xmm0, [rdi]", "1/16/0(xmm0,[rdi]:16)"},
    // movdqa, which the decoder spells movqa (gcc copying a structure
    // argument into the outgoing area: "movdqa 0x20(%rsp),%xmm2").
    {X64, "66 0f 6f 54 24 20", "movqa xmm2, [rsp+0x20]", "2/4/0(t1,rsp,32); 1/16/0(xmm2,[t1]:16)"},
};

// The x87 stack: st0-st7 are fp0-fp7; a load pushes (every register moves
// down one), fstp and the popping compare pop. What fld and fst move to or
// from memory, and what fadd ... read there, is a floating-point value
// ({53}, as for movsd): a constant-pool entry prints as a number.
const Case kX87[] = {
    {X32, "dd 00", "fld qword [eax]",
     "1/8/0(fp7,fp6); 1/8/0(fp6,fp5); 1/8/0(fp5,fp4); 1/8/0(fp4,fp3); 1/8/0(fp3,fp2); 1/8/0(fp2,fp1); "
     "1/8/0(fp1,fp0); 1{53}/8/0(fp0,[eax]:8)"},
    {X32, "d9 c1", "fld st0, st1",
     "1/8/0(t1,fp1); 1/8/0(fp7,fp6); 1/8/0(fp6,fp5); 1/8/0(fp5,fp4); 1/8/0(fp4,fp3); 1/8/0(fp3,fp2); "
     "1/8/0(fp2,fp1); 1/8/0(fp1,fp0); 1/8/0(fp0,t1)"},
    {X32, "db 00", "fild dword [eax]",
     "56{53}/8/0(t1,[eax]:4); 1/8/0(fp7,fp6); 1/8/0(fp6,fp5); 1/8/0(fp5,fp4); 1/8/0(fp4,fp3); "
     "1/8/0(fp3,fp2); 1/8/0(fp2,fp1); 1/8/0(fp1,fp0); 1/8/0(fp0,t1)"},
    {X32, "dd 18", "fstp qword [eax]",
     "1{53}/8/0([eax]:8,fp0); 1/8/0(fp0,fp1); 1/8/0(fp1,fp2); 1/8/0(fp2,fp3); 1/8/0(fp3,fp4); "
     "1/8/0(fp4,fp5); 1/8/0(fp5,fp6); 1/8/0(fp6,fp7)"},
    {X32, "dd d8", "fstp st0",
     "1/8/0(fp0,fp1); 1/8/0(fp1,fp2); 1/8/0(fp2,fp3); 1/8/0(fp3,fp4); 1/8/0(fp4,fp5); 1/8/0(fp5,fp6); "
     "1/8/0(fp6,fp7)"},
    {X32, "dd 10", "fst qword [eax]", "1{53}/8/0([eax]:8,fp0)"},
    {X32, "db f1", "fcomi st0, st1", "26{53}/8/15(eflags,fp0,fp1)"},
    {X32, "df f1", "fcomip st0, st1",
     "26{53}/8/15(eflags,fp0,fp1); 1/8/0(fp0,fp1); 1/8/0(fp1,fp2); 1/8/0(fp2,fp3); 1/8/0(fp3,fp4); "
     "1/8/0(fp4,fp5); 1/8/0(fp5,fp6); 1/8/0(fp6,fp7)"},
    {X32, "d9 c9", "fxch st0, st1", "1/8/0(t1,fp0); 1/8/0(fp0,fp1); 1/8/0(fp1,t1)"},
    // Arithmetic: with st0 and memory, either way between st0 and sti (the
    // "r" forms swap the operands), an integer in memory converted first.
    {X32, "dc 00", "fadd qword [eax]", "2{53}/8/0(fp0,fp0,[eax]:8)"},
    {X32, "d8 28", "fsubr dword [eax]", "3{53}/8/0(fp0,[eax]:4,fp0)"},
    {X32, "d8 c1", "fadd st0, st1", "2/8/0(fp0,fp0,fp1)"},
    {X32, "dc c9", "fmul st1, st0", "4/8/0(fp1,fp1,fp0)"},
    {X32, "dc f1", "fdivr st1, st0", "5/8/0(fp1,fp0,fp1)"},
    {X32, "da 38", "fidivr dword [eax]", "56{53}/8/0(t1,[eax]:4); 5/8/0(fp0,t1,fp0)"},
    {X32, "de e9", "fsubp st1, st0",
     "3/8/0(fp1,fp1,fp0); 1/8/0(fp0,fp1); 1/8/0(fp1,fp2); 1/8/0(fp2,fp3); 1/8/0(fp3,fp4); "
     "1/8/0(fp4,fp5); 1/8/0(fp5,fp6); 1/8/0(fp6,fp7)"},
    {X32, "d9 e0", "fchs ", "3/8/0(fp0,0,fp0)"},
    {X32, "db 10", "fist dword [eax]", "56/4/0([eax]:4,fp0)"},
};

// With the stack's depth d before the instruction known, st(i) is
// fp(d - 1 - i): a push writes fp(d), a pop moves nothing. Each instruction
// also tells what it pushes (negative: pops) and how deep it reads.
struct DepthCase {
    int depth;
    const char *bytes;
    const char *text;
    const char *micro;
    int push, need;
};

const DepthCase kX87ByPlace[] = {
    {0, "dd 00", "fld qword [eax]", "1{53}/8/0(fp0,[eax]:8)", 1, 0},
    {2, "d9 c1", "fld st0, st1", "1/8/0(fp2,fp0)", 1, 2},
    {1, "db 00", "fild dword [eax]", "56{53}/8/0(fp1,[eax]:4)", 1, 0},
    {3, "d9 ee", "fldz ", "1/8/0(fp3,0)", 1, 0},
    {1, "dd 18", "fstp qword [eax]", "1{53}/8/0([eax]:8,fp0)", -1, 1},
    {2, "dd d9", "fstp st1", "1/8/0(fp0,fp1)", -1, 1},
    {2, "dd d8", "fstp st0", "45/1/0(0)", -1, 1},
    {2, "de e9", "fsubp st1, st0", "3/8/0(fp0,fp0,fp1)", -1, 2},
    {2, "df f1", "fcomip st0, st1", "26{53}/8/15(eflags,fp1,fp0)", -1, 2},
    {3, "d9 c9", "fxch st0, st1", "1/8/0(t1,fp2); 1/8/0(fp2,fp1); 1/8/0(fp1,t1)", 0, 2},
    {1, "da 00", "fiadd dword [eax]", "56{53}/8/0(t1,[eax]:4); 2/8/0(fp0,fp0,t1)", 0, 1},
    {1, "db 18", "fistp dword [eax]", "56/4/0([eax]:4,fp0)", -1, 1},
    // The x87's own ten-byte format in memory.
    {0, "db 28", "fld tword [eax]", "1{53}/8/0(fp0,[eax]:10)", 1, 0},
    {1, "db 38", "fstp tword [eax]", "1{53}/10/0([eax]:10,fp0)", -1, 1},
    // The names wrap around the eight registers (st0 of an empty stack).
    {0, "d9 e0", "fchs ", "3/8/0(fp7,0,fp7)", 0, 1},
};

// The carry as an input: C = the condition jb reads (60 unsigned less);
// the double shifts; the x87 control and status words.
const Case kCarryAndDoubleShifts[] = {
    {X32, "13 c1", "adc eax, ecx", "60/4/0(t1,eflags,0); 2/4/0(t2,ecx,t1); 2/4/15(eax,eax,t2)"},
    {X32, "1b c1", "sbb eax, ecx", "60/4/0(t1,eflags,0); 2/4/0(t2,ecx,t1); 3/4/15(eax,eax,t2)"},
    {X32, "19 c0", "sbb eax, eax", "60/4/0(t1,eflags,0); 3/4/15(eax,0,t1)"},
    {X32, "83 d2 00", "adc edx, 0x0", "60/4/0(t1,eflags,0); 2/4/15(edx,edx,t1)"},
    {X32, "13 55 e4", "adc edx, [ebp-0x1c]",
     "60/4/0(t1,eflags,0); 3/4/0(t2,ebp,28); 2/4/0(t3,[t2]:4,t1); 2/4/15(edx,edx,t3)"},
    {X64, "48 83 d0 00", "adc rax, 0x0", "60/8/0(t1,eflags,0); 2/8/15(rax,rax,t1)"},
    {X32, "0f ac fe 07", "shrd esi, edi, 0x7", "15/4/0(t1,esi,7); 14/4/0(t2,edi,25); 8/4/15(esi,t1,t2)"},
    {X32, "0f a4 c2 01", "shld edx, eax, 0x1", "14/4/0(t1,edx,1); 15/4/0(t2,eax,31); 8/4/15(edx,t1,t2)"},
    // The count modulo 32: 0x21 shifts by 1, 0x20 changes nothing.
    {X32, "0f ac c2 21", "shrd edx, eax, 0x21", "15/4/0(t1,edx,1); 14/4/0(t2,eax,31); 8/4/15(edx,t1,t2)"},
    {X32, "0f ac c2 20", "shrd edx, eax, 0x20", "45/1/0(0)"},
    {X32, "0f ad d0", "shrd eax, edx, cl",
     "7/4/0(t3,cl,31); 3/4/0(t4,32,t3); 15/4/0(t1,eax,t3); 14/4/0(t2,edx,t4); 8/4/15(eax,t1,t2)"},
    {X64, "48 0f a4 c2 3f", "shld rdx, rax, 0x3f", "14/8/0(t1,rdx,63); 15/8/0(t2,rax,1); 8/8/15(rdx,t1,t2)"},
    // A 64-bit count in cl: rdx moves by 1 and then by 63 - n, nothing
    // for a count of 0.
    {X64, "48 0f ad d0", "shrd rax, rdx, cl",
     "7/1/0(t3,cl,63); 9/1/0(t4,t3,63); 15/8/0(t1,rax,t3); 14/8/0(t5,rdx,1); 14/8/0(t2,t5,t4); 8/8/15(rax,t1,t2)"},
    {X64, "48 0f a5 fa", "shld rdx, rdi, cl",
     "7/1/0(t3,cl,63); 9/1/0(t4,t3,63); 14/8/0(t1,rdx,t3); 15/8/0(t5,rdi,1); 15/8/0(t2,t5,t4); 8/8/15(rdx,t1,t2)"},
    {X32, "d9 6c 24 08", "fldcw word [esp+0x8]", "2/4/0(t1,esp,8); 1/2/0('__fpcw',[t1]:2)"},
    {X32, "d9 7d fe", "fnstcw word [ebp-0x2]", "3/4/0(t1,ebp,2); 1/2/0([t1]:2,'__fpcw')"},
    {X32, "df e0", "fnstsw ax", "1/2/0(ax,fpflags)"},
    {X64, "df e0", "fnstsw ax", "1/2/0(ax,fpflags)"},
    {X32, "9b", "wait ", "45/1/0(0)"},
    // fabs, fsqrt (63{3} fabs, 63{4} sqrt) and fxam, whose class of st0
    // goes to the condition bits of the status word (63{5} __fxam).
    {X32, "d9 e1", "fabs ", "63{3}/8/0(fp0,fp0)"},
    {X32, "d9 fa", "fsqrt ", "63{4}/8/0(fp0,fp0)"},
    {X32, "d9 e5", "fxam ", "63{5}/4/0(fpflags,fp0)"},
    {X64, "d9 e5", "fxam ", "63{5}/4/0(fpflags,fp0)"},
    // Bit scans: the zero flag from the source, then the index (63{1}
    // __bsf, 63{2} __bsr); a memory source is read through one address.
    {X32, "0f bc c1", "bsf eax, ecx", "26/4/15(eflags,ecx,0); 63{1}/4/0(eax,ecx)"},
    {X32, "0f bd 54 9d 14", "bsr edx, [ebp+ebx*4+0x14]",
     "4/4/0(t1,ebx,4); 2/4/0(t2,t1,20); 2/4/0(t3,ebp,t2); 26/4/15(eflags,[t3]:4,0); 63{2}/4/0(edx,[t3]:4)"},
    {X64, "48 0f bd c7", "bsr rax, rdi", "26/8/15(eflags,rdi,0); 63{2}/8/0(rax,rdi)"},
    {X32, "66 0f bc c1", "bsf ax, cx", "26/2/15(eflags,cx,0); 63{1}/2/0(ax,cx)"},
    {X32, "db e3", "fninit ", "1/2/0('__fpcw',0x37f); 1/4/0(fpflags,0)"},
    // The conditional moves of the x87 stack select as cmov does; the
    // unordered ones stay.
    {X32, "da c9", "fcmove st0, st1", "39{27}/8/0(fp0,fp1,fp0)"},
    {X32, "da c1", "fcmovb st0, st1", "39{60}/8/0(fp0,fp1,fp0)"},
    {X32, "db d1", "fcmovnbe st0, st1", "39{59}/8/0(fp0,fp1,fp0)"},
    {X32, "db c1", "fcmovnb st0, st1", "39{61}/8/0(fp0,fp1,fp0)"},
    {X32, "da d9", "fcmovu st0, st1", ""},
};

// Exchanges (the lock prefix keeps the operation), and the instructions
// that stop or reach the machine as intrinsics (63{k}: 10 __halt, 11
// __builtin_trap, 12 __debugbreak, 13-15 __inbyte/__inword/__indword,
// 16-18 __outbyte/__outword/__outdword); "-" is no destination.
const Case kExchangesAndMachine[] = {
    {X32, "93", "xchg ebx, eax", "1/4/0(t1,ebx); 1/4/0(ebx,eax); 1/4/0(eax,t1)"},
    // Each operand is read once: the address is taken before eax changes.
    {X32, "87 00", "xchg [eax], eax", "1/4/0(t1,[eax]:4); 1/4/0([eax]:4,eax); 1/4/0(eax,t1)"},
    {X64, "48 87 05 10 00 00 00", "xchg [0x401017], rax",
     "1/8/0(t1,[0x401017]:8); 1/8/0([0x401017]:8,rax); 1/8/0(rax,t1)"},
    // The same register twice: no change, but for the upper half a 32-bit
    // write clears in 64-bit code.
    {X32, "66 87 c0", "xchg ax, ax", "1/2/0(ax,ax)"},
    {X64, "87 c0", "xchg eax, eax", "1/4/0(eax,eax)"},
    {X32, "f0 83 00 01", "lock add dword [eax], 0x1", "2/4/15([eax]:4,[eax]:4,1)"},
    // cmpxchg: the flags of A compare d; d = (A == d) ? s : d; A = d.
    {X32, "f0 0f b1 3d 4c 60 40 00", "lock cmpxchg [0x40604c], edi",
     "1/4/0(t1,[0x40604c]:4); 26/4/15(eflags,eax,t1); 39{27}/4/0([0x40604c]:4,edi,t1); 1/4/0(eax,t1)"},
    {X64, "f0 48 0f b1 33", "lock cmpxchg [rbx], rsi",
     "1/8/0(t1,[rbx]:8); 26/8/15(eflags,rax,t1); 39{27}/8/0([rbx]:8,rsi,t1); 1/8/0(rax,t1)"},
    {X32, "f0 0f c1 03", "lock xadd [ebx], eax", "1/4/0(t1,[ebx]:4); 2/4/15([ebx]:4,t1,eax); 1/4/0(eax,t1)"},
    {X32, "f4", "hlt ", "63{10}/0/0()"},
    {X32, "0f 0b", "ud2 ", "63{11}/0/0()"},
    {X32, "cc", "int3 ", "63{12}/0/0()"},
    {X32, "e4 56", "in al, 0x56", "63{13}/1/0(al,86)"},
    {X32, "ed", "in eax, dx", "63{15}/4/0(eax,dx)"},
    {X32, "66 e7 40", "out 0x40, ax", "63{17}/2/0(-,64,ax)"},
    {X32, "ee", "out dx, al", "63{16}/1/0(-,dx,al)"},
    // The string forms move one element through edi (from esi) and step
    // the pointer past it.
    {X32, "6c", "insb ", "63{13}/1/0([edi]:1,dx); 2/4/0(edi,edi,1)"},
    {X32, "6d", "insd ", "63{15}/4/0([edi]:4,dx); 2/4/0(edi,edi,4)"},
    {X32, "6e", "outsb ", "63{16}/1/0(-,dx,[esi]:1); 2/4/0(esi,esi,1)"},
    {X64, "66 6f", "outsw ", "63{17}/2/0(-,dx,[rsi]:2); 2/8/0(rsi,rsi,2)"},
    // 19 __syscall, 20 __interrupt, 21 __syscall_result, 29 a link of the
    // argument list: the call stays a statement and reads every argument
    // register of the Linux system call; the accumulator, rcx and r11
    // change.
    {X64, "0f 05", "syscall ", "63{29}/8/0(t1,r8,r9); 63{29}/8/0(t2,r10,t1); 63{29}/8/0(t3,rdx,t2); 63{29}/8/0(t4,rsi,t3); "
                          "63{29}/8/0(t5,rdi,t4); 63{19}/8/0(-,rax,t5); 63{21}/8/0(rax); 1/8/0(rcx,0x401002); "
                          "1/8/0(r11,eflags)"},
    {X32, "cd 80", "int 0x80", "63{29}/4/0(t1,edi,ebp); 63{29}/4/0(t2,esi,t1); 63{29}/4/0(t3,edx,t2); 63{29}/4/0"
                          "(t4,ecx,t3); 63{29}/4/0(t5,ebx,t4); 63{19}/4/0(-,eax,t5); 63{21}/4/0(eax)"},
    {X32, "0f 34", "sysenter ", "63{29}/4/0(t1,edi,ebp); 63{29}/4/0(t2,esi,t1); 63{29}/4/0(t3,edx,t2); 63{29}/4/0"
                          "(t4,ecx,t3); 63{29}/4/0(t5,ebx,t4); 63{19}/4/0(-,eax,t5); 63{21}/4/0(eax)"},
    {X32, "cd 21", "int 0x21", "63{20}/4/0(-,33,eax); 63{21}/4/0(eax)"},
    // 22 __rdtsc, 23 __cpuid, 24 __cpuid_result, 25 __readmsr, 26
    // __writemsr, 9 __quad, 27 _disable, 28 _enable.
    {X32, "0f 31", "rdtsc ", "63{22}/8/0(t1); 1/4/0(eax,t1); 15/4/0(edx,t1,32)"},
    {X64, "0f 31", "rdtsc ", "63{22}/8/0(t1); 1/4/0(eax,t1); 15/4/0(edx,t1,32)"},
    {X32, "0f a2", "cpuid ", "63{23}/4/0(-,eax,ecx); 63{24}/4/0(eax,0); 63{24}/4/0(ebx,1); 63{24}/4/0(ecx,2); 63{24}/4/0(edx,3)"},
    {X32, "0f 32", "rdmsr ", "63{25}/8/0(t1,ecx); 1/4/0(eax,t1); 15/4/0(edx,t1,32)"},
    {X32, "0f 30", "wrmsr ", "63{9}/8/0(t1,edx,eax); 63{26}/8/0(-,ecx,t1)"},
    {X32, "fa", "cli ", "63{27}/0/0()"},
    {X32, "fb", "sti ", "63{28}/0/0()"},
    {X64, "cd 29", "int 0x29", "63{20}/8/0(-,41,rax); 63{21}/8/0(rax)"},
};

// Bit tests: the carry (0 <u C) is the bit, the count modulo the width;
// bts/btr/btc then set, clear or flip it. Rotates (no flags), the byte
// swap (63{30} __builtin_bswap32, 63{31} __builtin_bswap64), and the
// call with an address-size prefix of 64-bit code.
const Case kBitsAndRotates[] = {
    {X64, "48 0f a3 fa", "bt rdx, rdi", "7/8/0(t1,rdi,63); 15/8/0(t2,rdx,t1); 7/8/0(t3,t2,1); 26/8/15(eflags,0,t3)"},
    {X32, "0f a3 c2", "bt edx, eax", "7/4/0(t1,eax,31); 15/4/0(t2,edx,t1); 7/4/0(t3,t2,1); 26/4/15(eflags,0,t3)"},
    {X32, "0f ba e0 05", "bt eax, 0x5", "15/4/0(t1,eax,5); 7/4/0(t2,t1,1); 26/4/15(eflags,0,t2)"},
    {X64, "0f ab f0", "bts eax, esi",
     "7/4/0(t1,esi,31); 15/4/0(t2,eax,t1); 7/4/0(t3,t2,1); 26/4/15(eflags,0,t3); 14/4/0(t4,1,t1); 8/4/0(eax,eax,t4)"},
    {X64, "0f b3 f0", "btr eax, esi",
     "7/4/0(t1,esi,31); 15/4/0(t2,eax,t1); 7/4/0(t3,t2,1); 26/4/15(eflags,0,t3); 14/4/0(t4,1,t1); 11/4/0(t5,t4); "
     "7/4/0(eax,eax,t5)"},
    {X64, "0f bb f0", "btc eax, esi",
     "7/4/0(t1,esi,31); 15/4/0(t2,eax,t1); 7/4/0(t3,t2,1); 26/4/15(eflags,0,t3); 14/4/0(t4,1,t1); 9/4/0(eax,eax,t4)"},
    {X32, "0f ba 28 23", "bts dword [eax], 0x23",
     "15/4/0(t1,[eax]:4,3); 7/4/0(t2,t1,1); 26/4/15(eflags,0,t2); 14/4/0(t3,1,3); 8/4/0([eax]:4,[eax]:4,t3)"},
    {X32, "d3 c0", "rol eax, cl",
     "7/1/0(t3,cl,31); 3/1/0(t4,0,t3); 7/1/0(t5,t4,31); 14/4/0(t1,eax,t3); 15/4/0(t2,eax,t5); 8/4/0(eax,t1,t2)"},
    {X32, "c1 c8 07", "ror eax, 0x7", "15/4/0(t1,eax,7); 14/4/0(t2,eax,25); 8/4/0(eax,t1,t2)"},
    {X32, "d1 c0", "rol eax, 1", "14/4/0(t1,eax,1); 15/4/0(t2,eax,31); 8/4/0(eax,t1,t2)"},
    {X32, "66 c1 c0 08", "rol ax, 0x8", "14/2/0(t1,ax,8); 15/2/0(t2,ax,8); 8/2/0(ax,t1,t2)"},
    {X64, "48 c1 c0 20", "rol rax, 0x20", "14/8/0(t1,rax,32); 15/8/0(t2,rax,32); 8/8/0(rax,t1,t2)"},
    {X32, "c1 c0 20", "rol eax, 0x20", "45/1/0(0)"},
    {X32, "0f c8", "bswap eax", "63{30}/4/0(eax,eax)"},
    {X64, "48 0f c8", "bswap rax", "63{31}/8/0(rax,rax)"},
    {X64, "67 e8 71 ff ff ff", "a32 call 0x400f77", "37/8/0(0x400f77)"},
};

const Case kUntranslated[] = {
    {X32, "f2 ae", "repne scasb ", ""},
    // A bit string in memory addressed past its operand; bswap of a word.
    {X32, "0f a3 08", "bt [eax], ecx", ""},
    {X32, "66 0f c8", "bswap ax", ""},
    {X32, "0f 03 c1", "lsl eax, cx", ""}, // load segment limit, not a shift
    {X32, "9a 00 10 40 00 08 00", "call dword 0x8:0x401000", ""},
    {X32, "ff 18", "call dword far [eax]", ""},
    {X32, "ea 00 10 40 00 08 00", "jmp dword 0x8:0x401000", ""},
    // The repeated string forms of port I/O; syscall outside 64-bit code.
    {X32, "f3 6c", "rep insb ", ""},
    {X32, "f3 6f", "rep outsd ", ""},
    {X32, "0f 05", "syscall ", ""},
    {X32, "0f 9a c0", "setp al", "28/1/0(al,eflags,0)"},
};

TEST(X86TranslatorTest, Arithmetic) { for (const Case &c : kArithmetic) Check(c); }
TEST(X86TranslatorTest, MultiplyAndDivide) { for (const Case &c : kMultiplyDivide) Check(c); }
TEST(X86TranslatorTest, MovesAndConditionalMoves) { for (const Case &c : kMoves) Check(c); }
TEST(X86TranslatorTest, StackAndFrame) { for (const Case &c : kStack) Check(c); }
TEST(X86TranslatorTest, ControlTransfersAndConditions) { for (const Case &c : kControl) Check(c); }
TEST(X86TranslatorTest, RepStringsBecomeLibraryCalls) { for (const Case &c : kRepString) Check(c); }
TEST(X86TranslatorTest, ScalarSse) { for (const Case &c : kSse) Check(c); }
TEST(X86TranslatorTest, X87Stack) { for (const Case &c : kX87) Check(c); }

TEST(X86TranslatorTest, X87StackByPlace)
{
    for (const DepthCase &c : kX87ByPlace) {
        Cpu(false).SetFloatStackDepth(c.depth);
        Check({X32, c.bytes, c.text, c.micro});
        Translation t(false);
        t.Run(Hex(c.bytes));
        Cpu(false).SetFloatStackDepth(-1);
        EXPECT_EQ(t.code.floatStack, InsnCode::kFloatStackKnown) << c.text;
        EXPECT_EQ(t.code.floatPush, c.push) << c.text;
        EXPECT_EQ(t.code.floatNeed, c.need) << c.text;
    }
    // Other instructions leave the stack alone; a reset of the stack has an
    // effect not known.
    Translation t(false);
    t.Run(Hex("83 c0 10"));
    EXPECT_EQ(t.code.floatStack, InsnCode::kFloatStackNone);
    t.Run(Hex("db e3"));
    EXPECT_EQ(t.code.floatStack, InsnCode::kFloatStackUnknown);
}
TEST(X86TranslatorTest, CarryDoubleShiftsAndFloatControl) { for (const Case &c : kCarryAndDoubleShifts) Check(c); }
TEST(X86TranslatorTest, ExchangesAndMachineInstructions) { for (const Case &c : kExchangesAndMachine) Check(c); }
TEST(X86TranslatorTest, BitTestsRotatesAndByteSwaps) { for (const Case &c : kBitsAndRotates) Check(c); }
TEST(X86TranslatorTest, UntranslatedInstructions) { for (const Case &c : kUntranslated) Check(c); }

// Texts the decoder does not print reach the translator through
// TranslateInsn: AT&T size-suffixed names take the mnemonic's size.
TEST(X86TranslatorTest, TextsOfOtherSpellings)
{
    struct {
        const char *text;
        const char *micro;
    } cases[] = {
        {"addb [eax], 0x5", "2/1/15([eax]:1,[eax]:1,5)"},
        {"movl eax, ecx", "1/4/0(eax,ecx)"},
        {"divb cl", "5/1/15(t1,ax,cl); 6/1/15(t2,ax,cl); 1/1/0(al,t1); 1/1/0(ah,t2)"},
        {"add eax, byte 0xfc", "2/4/15(eax,eax,252)"},
        {"sal eax, 0x3", "14/4/15(eax,eax,3)"},
        {"jcxz 0x401010", "35/4/0(27,0x401010,cx)"},
        {"o16 push 0x1", ""},
        {"rep repne movsb ", ""},
        {"", ""},
        {"invalid ", ""},
    };
    Translation t(false);
    for (const auto &c : cases) {
        EXPECT_EQ(t.RunText(c.text), c.micro[0] != 0) << c.text;
        EXPECT_EQ(t.Text(), c.micro) << c.text;
        EXPECT_EQ(t.code.translated, c.micro[0] ? 1 : 0) << c.text;
    }
}

// Every operand location is a record of its own, even where two operands
// name the same place (the later steps change locations in place).
TEST(X86TranslatorTest, OperandsAreNeverShared)
{
    const char *inputs[] = {"01 45 f8", "f7 e1", "85 d8", "f3 a5", "0f 44 c1", "f6 18"};
    for (const char *bytes : inputs) {
        Translation t(false);
        t.Run(Hex(bytes));
        std::set<const Location *> seen;
        for (const MicroInstruction *m : t.code.items) {
            for (const Location *loc : {m->a, m->b, m->c}) {
                if (loc) {
                    EXPECT_TRUE(seen.insert(loc).second) << bytes;
                }
            }
        }
    }
}

TEST(X86TranslatorTest, MnemonicTableFindsTheFirstRow)
{
    ASSERT_NE(FindX86Mnemonic("add"), nullptr);
    EXPECT_EQ(FindX86Mnemonic("add")->cls, X86Class::kAdd);
    EXPECT_EQ(FindX86Mnemonic("addb")->size, 1);
    EXPECT_EQ(FindX86Mnemonic("movzwl")->size, 2);
    EXPECT_EQ(FindX86Mnemonic("cmovg")->cls, X86Class::kCmov);
    EXPECT_EQ(FindX86Mnemonic("fld")->cls, X86Class::kFld);
    EXPECT_EQ(FindX86Mnemonic("fistp")->cls, X86Class::kFistp);
    EXPECT_EQ(FindX86Mnemonic("Add"), nullptr);
    EXPECT_EQ(FindX86Mnemonic("adds"), nullptr);
    EXPECT_EQ(FindX86Mnemonic(""), nullptr);
    EXPECT_EQ(FindX86Mnemonic(nullptr), nullptr);
    for (int i = 0; i < kX86MnemonicRowCount; ++i)
        EXPECT_EQ(FindX86Mnemonic(kX86MnemonicRows[i].mnemonic)->mnemonic, kX86MnemonicRows[i].mnemonic);
}

} // namespace
