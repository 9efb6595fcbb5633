// DwarfDumpText: the texts the DWARF reader writes into its dump log for
// entries: tag names, entry headers, attribute values and the operators of
// location expressions.
#pragma once

#include <cstdint>
#include <string>

class DwarfReader;

// The dump name of a tag ("TAG_subprogram"), or null for a tag without one.
const char *DwarfTagName(uint32_t tag);
// "%s (Lev. %2d, Abbr: %4d offs: %08lX)\n" for the current entry.
std::string DwarfPrintDieHeader(const DwarfReader &reader, uint64_t code, const char *tagName);
// The text of the attribute just read (reader.attrName, attrForm, value,
// string and block), ending in "\n".
std::string DwarfAttributeText(const DwarfReader &reader);
// The operators of a location expression, each preceded by " ".
std::string DwarfExpressionText(const uint8_t *code, uint32_t length, bool littleEndian,
                                unsigned addressSize);
// Attributes written every time they occur in an entry, not only the first.
bool DwarfAttributeRepeats(uint32_t name);
