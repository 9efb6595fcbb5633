// Instruction: the decoded-instruction record that a processor's DecodeInsn
// fills for the code walker and the statement printer, with the splitters
// that cut its text into mnemonic and operands.
#pragma once

#include <cstdint>

#include "foundation/Address.h"

// Control-flow class bits of Instruction::flags.
enum InstructionFlags : uint32_t {
    kInsnJump = 0x1,
    kInsnCall = 0x2,
    kInsnReturn = 0x4,            // execution does not continue after it
    kInsnConditional = 0x8,       // with kInsnJump
    kInsnReturnOperand = 0x10000, // with kInsnReturn
    kInsnIndirect = 0x20000,      // destination in a register or in memory
    kInsnDirect = 0x40000,        // target holds the destination
    kInsnGotCall = 0x100000,      // call through a GOT slot at gotOffset
};

// One decoded instruction. The caller sets address and mode, clears the
// text and reads the bytes before calling DecodeInsn.
class Instruction {
public:
    static const int kByteCount = 64;
    static const int kTextSize = 128;
    static const int kMaxOperands = 6;

    Instruction() = default;
    // Copies keep their mnemonic and operands pointing into their own buffer.
    Instruction(const Instruction &other) { CopyFrom(other); }
    Instruction &operator=(const Instruction &other)
    {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }

    // Clears every field.
    void Clear() { *this = Instruction(); }

    // Sets mnemonic to the first word of the text (blanks and tabs before it
    // skipped), copied into the buffer; answers the text after the blanks
    // and tabs that follow it (the operand text).
    char *SplitMnemonic();
    // SplitMnemonic, then cuts the operand text at commas outside
    // parentheses into at most six operands copied behind the mnemonic in
    // the buffer; blanks before an operand are skipped, trailing ones kept;
    // the list ends with a null entry.
    void SplitOperands();
    // Number of operands of the list.
    int OperandCount() const;

    Address address;
    int16_t mode = 0;                       // decoding width: 16, 32 or 64
    uint8_t bytes[kByteCount] = {};         // instruction bytes read from the file
    uint32_t flags = 0;                     // InstructionFlags
    int32_t gotOffset = 0;                  // GOT slot of a kInsnGotCall
    uint16_t length = 0;                    // bytes
    Address target;                         // destination when known
    // The bytes are no instruction of the processor (data read as code);
    // DecodeInsn and DecodeFlow set it, the code walker ends a path at a
    // run of such words.
    bool invalid = false;
    char text[kTextSize] = {};              // assembly text
    char *mnemonic = nullptr;               // into buffer
    char *operands[kMaxOperands + 1] = {};  // into buffer, ended by null
    char buffer[kTextSize] = {};            // storage of mnemonic and operands

private:
    void CopyFrom(const Instruction &other);
    char *Rebase(char *p, const Instruction &other);
};
