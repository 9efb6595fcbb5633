/*
 * Each function builds a folder path from ZAV_PATHS_SOURCE_DIR once, into a function-local static
 * string, and returns it by reference.
 */
#include "TestPaths.h"

namespace zavtest {

const std::string &SourceDir() {
    static const std::string dir = ZAV_PATHS_SOURCE_DIR;
    return dir;
}

const std::string &FixturesDir() {
    static const std::string dir = ZAV_PATHS_SOURCE_DIR "/tests/fixtures";
    return dir;
}

const std::string &SharedDir() {
    static const std::string dir = ZAV_PATHS_SOURCE_DIR "/../shared";
    return dir;
}

}  // namespace zavtest
