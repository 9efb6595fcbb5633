// Condition-code letters of ARM instructions (bits 28-31).
#pragma once

// Two letters per condition: condition n uses letters 2n and 2n+1.
extern const char kARMConditionLetters[33];  // "EQNECSCCMIPLVSVCHILSGELTGTLEALNV"

// Condition 14 (always) is not written.
constexpr unsigned kARMConditionAlways = 14;
