// Runs a fuzz target's entry point over files, without the fuzzing engine:
// every regular file named on the command line, or found (recursively)
// under a folder named there, is read (at most 1 MB of it) and given to the
// target once. The tests use it to replay the seed corpora on every build,
// so a crash on a seed is caught without a fuzzing run.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

const size_t kMaxInput = 1 << 20;

int gReplayed = 0;

void ReplayFile(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return;
    std::vector<uint8_t> bytes(kMaxInput);
    size_t size = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    bytes.resize(size);
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    ++gReplayed;
}

void Replay(const std::string &path, int depth)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return;
    if (S_ISREG(st.st_mode)) {
        ReplayFile(path);
        return;
    }
    if (!S_ISDIR(st.st_mode) || depth > 8)
        return;
    DIR *dir = opendir(path.c_str());
    if (!dir)
        return;
    std::vector<std::string> names;
    while (dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    for (const std::string &name : names)
        Replay(path + "/" + name, depth + 1);
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        Replay(argv[i], 0);
    std::printf("%d inputs replayed\n", gReplayed);
    return gReplayed > 0 ? 0 : 1;
}
