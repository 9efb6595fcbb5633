// Name tables the ARM disassembler indexes by instruction fields.
#include "processors/arm/ARMMnemonicTables.h"

// Indexed by the opcode field, so opcode 13 gives "MOV" and 8 to 11 are the compares.
const char* const kARMDataOpNames[16] = {
    "AND", "EOR", "SUB", "RSB", "ADD", "ADC", "SBC", "RSC",
    "TST", "TEQ", "CMP", "CMN", "ORR", "MOV", "BIC", "MVN",
};
const char* const kARMShiftNames[4] = {"LSL", "LSR", "ASR", "ROR"};
// The index is P*2+U: 0 is DA (P=0, U=0), 1 is IA, 2 is DB and 3 is IB.
const char* const kARMBlockModes[4] = {"DA", "IA", "DB", "IB"};
// For stores on sp, the same index gives the stack name, so STMDB (index 2) reads STMFD.
const char* const kARMBlockStackModesStore[4] = {"ED", "EA", "FD", "FA"};
// Loads map the other way round, so LDMIA (index 1) reads LDMFD and pairs with STMFD.
const char* const kARMBlockStackModesLoad[4] = {"FA", "FD", "EA", "ED"};
const char* const kARMLongMultiplyNames[4] = {"UMULL", "UMLAL", "SMULL", "SMLAL"};
const char* const kARMFpaDyadicNames[16] = {
    "ADF", "MUF", "SUF", "RSF", "DVF", "RDF", "POW", "RPW",
    "RMF", "FML", "FDV", "FRD", "POL", nullptr, nullptr, nullptr,
};
const char* const kARMFpaMonadicNames[16] = {
    "MVF", "MNF", "ABS", "RND", "SQT", "LOG", "LGN", "EXP",
    "SIN", "COS", "TAN", "ASN", "ACS", "ATN", "URD", "NRM",
};
const char* const kARMFpaTransferNames[16] = {
    "FLT", "FIX", "WFS", "RFS", "WFC", "RFC", nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};
// Only odd indices 9, 11, 13 and 15 name a compare; every other entry is nullptr.
const char* const kARMFpaCompareNames[16] = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, "CMF", nullptr, "CNF", nullptr, "CMFE", nullptr, "CNFE",
};
// Bits 0-2 select the constant, for example 6 gives "0.5" and 7 gives "10".
const char* const kARMFpaConstants[8] = {"0", "1", "2", "3", "4", "5", "0.5", "10"};
const char* const kARMFpaOpPrecision[4] = {"S", "D", "E", nullptr};
// A character array of four letters plus the NUL, indexed per character rather than as strings.
const char kARMFpaTransferPrecision[5] = "SDEP";
const char* const kARMFpaRounding[4] = {"", "P", "M", "Z"};
