// Opening an ELF fixture for the reader's tests.
#pragma once

#include <memory>
#include <string>

#include "binfile/ELFFile.h"

// Opens the file and runs the reader's steps in the order of "open", up
// to the file map.
inline std::unique_ptr<ELFFile> LoadElfFile(const std::string &path)
{
    std::unique_ptr<ELFFile> file(new ELFFile(path.c_str()));
    file->Open();
    file->CreateSections();
    file->SortSections();
    file->BuildFileMap();
    return file;
}
