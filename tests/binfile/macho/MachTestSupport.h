// Helpers of the Mach-O tests: fixture paths, temporary files, loading a
// file as the open road does, and the labels of a file.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "binfile/BinaryFile.h"

// The path of a file in tests/fixtures/macho.
std::string MachFixture(const char *name);
// The bytes of a file.
std::vector<uint8_t> ReadBytes(const std::string &path);
// Writes the bytes to a temporary file named after `tag`; its path.
std::string WriteTemp(const char *tag, const std::vector<uint8_t> &bytes);
// Open, CreateSections, SortSections, LoadLibraryNames, BuildFileMap.
void LoadMacFile(BinaryFile &file);
// Every named label of the file's symbol table, by address.
std::multimap<uint64_t, std::string> Labels(const BinaryFile &file);
// Stores a 32-bit value at `offset` in either byte order (ignored past the end).
void Put32(std::vector<uint8_t> &bytes, size_t offset, uint32_t value, bool bigEndian);
uint32_t Get32(const std::vector<uint8_t> &bytes, size_t offset, bool bigEndian);
