// Helpers of the PE reader tests: loading a file the way the "open" road
// does, and printing its sections, file map and symbols.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "binfile/BinaryFile.h"

// The path of a PE fixture.
std::string PeFixture(const char *name);
// The bytes of a file.
std::vector<uint8_t> ReadBytes(const std::string &path);
// Writes bytes to a new file in the test's temporary directory; its path.
std::string WriteTemp(const char *name, const std::vector<uint8_t> &bytes);

// Format detection, then sections, libraries and the file map.
std::unique_ptr<BinaryFile> LoadFile(const std::string &path);

// One line per file-map region: "offset size flags start name|command".
std::string MapText(BinaryFile &file);
// One line per section: "name offset size flags start".
std::string SectionText(BinaryFile &file);
// One line per variable: "address name size".
std::string VariableText(BinaryFile &file);
// The names of the labels at an address, joined by ",".
std::string LabelsAt(BinaryFile &file, uint64_t address);
