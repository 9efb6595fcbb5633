// Name and opcode tables of the PowerPC instruction decoder: trap and
// condition names, special-purpose registers, the opcode-31 classes and the
// floating-point forms.
#pragma once

#include <cstdint>

// Trap-condition names by TO (0-31); nullptr where the value has no name.
extern const char *const kPPCTrapNames[32];
// Condition-bit names by (BI mod 4): the bit set, and the bit clear.
extern const char *const kPPCCondTrueNames[4];
extern const char *const kPPCCondFalseNames[4];
// Condition-register logical operations by k of extended opcode 1 + 32k.
extern const char *const kPPCCrLogicalNames[16];
// Loads and stores of primary opcodes 32-47 and 48-55.
extern const char *const kPPCLoadStoreNames[16];
extern const char *const kPPCFloatLoadStoreNames[8];

// Operand forms of the opcode-31 instructions.
enum class PPCForm31 : uint8_t {
    ArithDAB,      // rD,rA,rB with the o and . suffixes
    ArithDA,       // rD,rA with the o and . suffixes
    MulHigh,       // rD,rA,rB with .
    Logical,       // rA,rS,rB with .
    OrXor,         // rA,rB,rS with . (or with rS = rB is mr rA,rS)
    ShiftImm,      // rA,rS,SH with .
    ShiftImm64,    // rA,rS,SH with the 6-bit SH, .
    Unary,         // rA,rS with .
    IndexedRN,     // rD,rA,rB
    IndexedR0,     // rD,(rA or 0),rB
    IndexedR0Rc1,  // rD,(rA or 0),rB; the record bit must be set (stwcx., stdcx.)
    StringImm,     // rD,(rA or 0),NB
    FloatIndexed,  // frD,(rA or 0),rB
    FloatUpdate,   // frD,rA,rB
    CacheR0,       // (rA or 0),rB
    CacheRN,       // rA,rB
    Compare,       // crf-opt, L, rA,rB
    Trap,          // tw/td with the trap name, rA,rB
    MoveFromCR,    // mfcr rD
    MoveToCRF,     // mtcrf FXM, rS
    MoveXER,       // mcrxr crfD
    MoveFromMSR,   // mfmsr rD
    MoveToMSR,     // mtmsr rS
    MoveToSR,      // mtsr SR,rS
    MoveFromSR,    // mfsr rD,SR
    MoveToSRIn,    // mtsrin rS,rB
    MoveFromSRIn,  // mfsrin rD,rB
    MoveFromSPR,   // mfspr rD,name
    MoveToSPR,     // mtspr name,rS
    MoveFromTB,    // mftb rD,TBR
    OnlyRB,        // tlbie rB, slbie rB
    NoOperands,    // tlbia, slbia, tlbsync, eieio
    Sync,          // sync with bits 11-25 clear
};

// One opcode-31 instruction: extended opcode (bits 1-10; bits 1-9 for the
// forms with the o suffix), mnemonic and operand form.
struct PPCOpcode31Row {
    uint16_t extended;
    const char *mnemonic;
    PPCForm31 form;
};

// The opcode-31 row of a 10-bit extended opcode (also finding the forms
// with the o suffix), or nullptr.
const PPCOpcode31Row *FindPPCOpcode31(unsigned extended10);
// Bits of the word that a form requires to be zero.
uint32_t PPCForm31ReservedMask(PPCForm31 form);

// Floating-point A forms by extended opcode (bits 1-5).
enum class PPCFloatAForm : uint8_t {
    None,       // not an A form
    DAB,        // frD,frA,frB and a blank; frC must be 0
    DAC,        // frD,frA,frC and a blank; frB must be 0
    DB,         // frD,frB; frA and frC must be 0
    DACB,       // frD,frA,frC,frB
};
// One A form: stem, operand form, and in which primary opcodes it exists.
struct PPCFloatARow {
    const char *stem;
    PPCFloatAForm form;
    bool inSingle;   // opcode 59 (the stem takes the suffix s)
    bool inDouble;   // opcode 63
};
extern const PPCFloatARow kPPCFloatARows[32];

// Floating-point X forms of opcode 63.
enum class PPCFloatXForm : uint8_t {
    CompareCrf,  // crfD,frA,frB with the "crf" prefix
    MoveFSCR,    // mcrfs crfD,crfS
    FsbBit,      // num(crbD)
    FsfImm,      // crfD,simm(IMM)
    OnlyD,       // frD
    FieldMask,   // num(FM),frB
    DB,          // frD,frB
};
// One X form: extended opcode (bits 1-10), mnemonic, form, and whether it
// takes the record suffix.
struct PPCFloatXRow {
    uint16_t extended;
    const char *mnemonic;
    PPCFloatXForm form;
    bool record;
};
// The X-form row of a 10-bit extended opcode, or nullptr.
const PPCFloatXRow *FindPPCFloatX(unsigned extended10);

// Special-purpose register name by SPR number, or nullptr.
const char *PPCSprTableName(unsigned spr);
