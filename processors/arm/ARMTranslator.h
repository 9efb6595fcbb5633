// ARM micro-code translator: one instruction word (and, for MOV lr,pc, the
// jump after it) into micro-instructions made with a processor's helpers.
#pragma once

#include <cstdint>

class InsnCode;
class Processor;

// Translates the instruction at code.address into code's micro-instruction
// list through the processor's NewNode/NewRegisterLoc/NewTempLoc/
// NewConstLoc (the processor's pools must be set). `next` is the following
// word when `hasNext`. Sets code.length (4, or 8 for MOV lr,pc taken with
// the jump after it) and, when micro-code was made, code.translated = 1.
// An instruction without a translation leaves the list empty: the list is
// filled only when the whole instruction translated.
//
// Translated: data processing but ADC/SBC/RSC (operand 2 immediate or a
// register with an LSL/LSR/ASR shift), MUL/MLA, LDR/STR of words, bytes,
// halfwords and signed bytes/halfwords, LDM/STM (push and pop on sp,
// other bases word by word), B/BL, BX/BLX Rm and the returns. Conditional
// instructions: B (conditional goto), the transfers of pc (a conditional
// goto past them, then the transfer) and data processing without S into a
// register other than pc (a select); other conditional words are left
// untranslated, as are the V conditions, SWI, coprocessor and FPA words,
// MRS/MSR, SWP, long multiplies, ROR/RRX shifts and the unpredictable
// forms (write-back into a loaded register, pc as a shifted register).
bool arm_translate_insn(Processor &processor, InsnCode &code, uint32_t word, uint32_t next,
                        bool hasNext);
