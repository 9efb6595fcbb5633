// The PowerPC translation table. Rows are searched in order and the first
// exact match wins, so the later duplicates ("and", "or", "ori", "xor",
// "not", "neg") are never reached; they are kept so that the table reads
// as one list per group.
#include "processors/ppc/PPCTranslationTable.h"

#include <string_view>
#include <unordered_map>

const PPCTranslationRow kPPCTranslationTable[kPPCTranslationRowCount] = {
    {"lwz", 1, 32, 1},    {"lhz", 1, 16, 1},    {"lbz", 1, 8, 1},     {"lwzx", 1, 32, 1},
    {"lhzx", 1, 16, 1},   {"lbzx", 1, 8, 1},    {"lis", 1, 32, 0},    {"li", 1, 32, 0},
    {"mr", 1, 32, 0},     {"mfspr", 1, 32, 0},  {"mtspr", 1, 32, 0},  {"stb", 1, 8, 0},
    {"sth", 1, 16, 0},    {"stw", 1, 32, 0},    {"stbx", 1, 8, 0},    {"sthx", 1, 16, 0},
    {"stx", 1, 32, 0},    {"stwu", 41, 32, 0},  {"add", 2, 32, 0},    {"addi", 2, 32, 0},
    {"addis", 2, 32, 0},  {"addic", 2, 32, 0},  {"add.", 2, 32, 0},   {"addi.", 2, 32, 0},
    {"and.", 7, 32, 0},   {"andi.", 7, 32, 0},  {"or.", 8, 32, 0},    {"ori.", 8, 32, 0},
    {"xor.", 9, 32, 0},   {"not.", 11, 32, 0},  {"neg.", 11, 32, 0},  {"and", 7, 32, 0},
    {"andi", 7, 32, 0},   {"or", 8, 32, 0},     {"ori", 8, 32, 1},    {"xor", 9, 32, 0},
    {"not", 11, 32, 0},   {"neg", 11, 32, 0},   {"subf", 3, 32, 0},   {"mullw", 4, 32, 0},
    {"mulli", 4, 32, 0},  {"divw", 5, 32, 0},   {"divwu", 5, 32, 1},  {"and", 7, 32, 0},
    {"or", 8, 32, 0},     {"ori", 8, 32, 1},    {"xor", 9, 32, 0},    {"not", 11, 32, 0},
    {"neg", 11, 32, 0},   {"cmpw", 26, 32, 0},  {"cmplw", 26, 32, 1}, {"cmpl", 26, 32, 0},
    {"cmpwi", 26, 32, 0}, {"cmpi", 26, 32, 0},  {"cmpli", 26, 32, 0}, {"cmplwi", 26, 32, 1},
    {"cmp", 26, 32, 0},   {"bc", 35, 0, 0},     {"beq", 35, 0, 0},    {"bne", 35, 0, 0},
    {"bge", 35, 0, 0},    {"ble", 35, 0, 0},    {"bgt", 35, 0, 0},    {"blt", 35, 0, 0},
    {"bl", 37, 32, 0},    {"blr", 38, 32, 0},   {"bctr", 36, 32, 0},  {"b", 36, 0, 0},
    {"crclr", 0, 0, 0},   {"nop", 0, 0, 0},     {"srw", 15, 32, 0},   {"slw", 14, 32, 0},
    {"rlwinm", 14, 32, 0}, {"sraw", 13, 32, 0}, {"srawi", 13, 32, 0}, {"lmw", 1, 32, 0},
    {"lm", 1, 32, 0},     {"stmw", 1, 32, 0},   {"stm", 1, 32, 0},    {"lwzu", 1, 32, 0},
    {"extsb", 1, 8, 0},   {"extsh", 1, 16, 0},
};

const PPCTranslationRow *FindPPCTranslation(const char *mnemonic)
{
    // Index by mnemonic, keeping the first row of each.
    static const std::unordered_map<std::string_view, const PPCTranslationRow *> index = [] {
        std::unordered_map<std::string_view, const PPCTranslationRow *> map;
        for (const PPCTranslationRow &row : kPPCTranslationTable)
            map.emplace(row.mnemonic, &row);
        return map;
    }();
    if (!mnemonic)
        return nullptr;
    auto it = index.find(mnemonic);
    return it == index.end() ? nullptr : it->second;
}
