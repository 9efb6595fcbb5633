// Where the test programs find the source tree, its fixtures and the shared
// folder beside it. Every test source sees this header first (the build
// includes it on the command line), so ZAV_SOURCE_DIR and its kin are
// std::string values made once per program.
//
// The folders are compiled into TestPaths.cpp alone: a fresh clone in
// another folder then compiles that one file again and takes every other
// test object from the compiler cache, where a folder spelled out in every
// test object's command line made each of them new.
#pragma once

#include <string>

namespace zavtest {

const std::string &SourceDir();
const std::string &FixturesDir();
const std::string &SharedDir();

}  // namespace zavtest

#define ZAV_SOURCE_DIR (::zavtest::SourceDir())
#define ZAV_FIXTURES_DIR (::zavtest::FixturesDir())
#define ZAV_SHARED_DIR (::zavtest::SharedDir())
