// The marks of x86_64's zero extensions in the intermediate code: a write
// of a 32-bit register clears the upper half of its 64-bit register.
#pragma once

#include <cstdint>

// The Location flag of a temporary made of a part whose write clears the
// rest of its register: read whole, its value is zero-extended (beside
// kLocMemory and kLocDereffed).
constexpr uint8_t kLocZeroExtends = 0x04;
// The ExprNode flag of a cast (kExprCast) that zero-extends the low bytes
// of its operand (its unsigned type's size) to the whole register. The
// printer leaves it out where the reader takes the low bytes: a call's
// argument (the callee reads the register part the caller wrote) and the
// returned value.
constexpr int16_t kZeroExtensionCast = 0x0800;
