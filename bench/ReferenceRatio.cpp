// Whole-process runs of zavcmd measured against `objdump -d` of the same
// file in the same run: user+sys CPU seconds of each child, the median of
// three, and the ratio. The reference is timed over as many runs as make
// a second (at least five), so that a short one is still measured; only
// a reference below 50 ms keeps a floor (1 s), where the ratio would
// measure process start-up rather than work.
//   - "open" (`zavcmd FILE`, standard input empty: open, analyse, quit)
//     of the machine's large libraries when present (libasan.so.8,
//     libjvm.so) and "decompile" (`zavcmd FILE OUT.c`) of libasan.so.8;
//     their peak memory.
//   - A straight-line function of 1,000 and of 8,000 statements, written
//     and built (gcc -O2, with a main calling it) by the benchmark: the
//     cost growth of decompiling it (linear is 8x); the same with an
//     if/else in each statement; and a second straight-line shape, three
//     variables rotating through "x = (x ^ y) * 5 + a[k % 61] - (y >> 3);"
//     (array loads through one base register, shifts, spills).
//   - The malformed variants of a few fixtures that
//     tests/programs/malformed_variants.py makes (broken header counts,
//     sizes and offsets, files cut short, flipped machine fields): the
//     worst ratio of a variant's time to its original's (floor 1 s), and
//     the most memory a variant took.
// zavcmd is the one built beside this benchmark (ZAV_ZAVCMD overrides it).
// Goals: open of libjvm.so at most 2x objdump -d, decompile of
// libasan.so.8 at most 10x, growth at most 9x on each shape, no malformed
// variant above 5x or 1 GB.
//   bench_ReferenceRatio [benchmark options]
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

const char *const kLibraries[] = {
    "/usr/lib/x86_64-linux-gnu/libasan.so.8",
    "/usr/lib/jvm/java-17-openjdk-amd64/lib/server/libjvm.so",
};

const char *const kMalformedFixtures[] = {
    "elf/lib-i686.so", "elf/prog-sparc64", "elf/prog-mips", "pe/hello32.exe", "pe/hello64.exe",
    "coff/djgpp-hello.exe", "coff/m68k-prog.coff",
};

struct Run {
    double cpu = 0;      // user + sys seconds
    double peakMb = 0;   // peak resident memory
    int status = -1;     // exit status, or -1 when it did not exit
};

std::string Zavcmd()
{
    const char *given = std::getenv("ZAV_ZAVCMD");
    return given ? given : ZAV_BINARY_DIR "/bin/zavcmd";
}

bool Exists(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Runs the program with standard input and output on /dev/null (standard
// output to `out` when given).
Run RunChild(const std::vector<std::string> &argv, const char *out = nullptr)
{
    Run run;
    const pid_t pid = fork();
    if (pid < 0)
        return run;
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        const int target = out ? open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644) : null;
        dup2(null, 0);
        dup2(target, 1);
        dup2(null, 2);
        std::vector<char *> args;
        for (const std::string &arg : argv)
            args.push_back(const_cast<char *>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The median of three runs (by CPU time).
Run Median3(const std::vector<std::string> &argv, const char *out = nullptr)
{
    std::vector<Run> runs;
    for (int i = 0; i < 3; ++i)
        runs.push_back(RunChild(argv, out));
    std::sort(runs.begin(), runs.end(), [](const Run &a, const Run &b) { return a.cpu < b.cpu; });
    return runs[1];
}

// A reference run's CPU seconds, timed over repetitions: the median of
// at least five runs, and of as many more as make a second in all (at
// most 50).
double TimedReference(const std::vector<std::string> &argv)
{
    std::vector<double> times;
    double total = 0;
    while (times.size() < 5 || (total < 1.0 && times.size() < 50)) {
        const Run run = RunChild(argv);
        if (run.status != 0)
            break;
        times.push_back(run.cpu);
        total += run.cpu;
    }
    if (times.empty())
        return 0;
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The ratio of `cpu` to a reference; a reference below 50 ms counts as
// 1 s (there the ratio would compare process start-up).
double Ratio(double cpu, double reference)
{
    return cpu / (reference < 0.05 ? 1.0 : reference);
}

std::string TempDir()
{
    char pattern[] = "/tmp/zav-ratio-XXXXXX";
    const char *made = mkdtemp(pattern);
    return made ? made : "/tmp";
}

void RemoveDir(const std::string &dir)
{
    const std::string command = "rm -rf '" + dir + "'";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", dir.c_str());
}

// `decompile`: also decompile every procedure (libjvm.so's would take
// far longer than its goal asks to measure).
void Library(benchmark::State &state, const char *path, bool decompile)
{
    if (!Exists(path)) {
        state.SkipWithError("not on this machine");
        return;
    }
    const std::string dir = TempDir();
    const std::string out = dir + "/out.c";
    for (auto _ : state) {
        const double reference = TimedReference({"objdump", "-d", path});
        const Run open = Median3({Zavcmd(), path});
        state.counters["objdump_s"] = reference;
        state.counters["open_s"] = open.cpu;
        state.counters["open_ratio"] = Ratio(open.cpu, reference);
        state.counters["open_peak_MB"] = open.peakMb;
        if (!decompile)
            continue;
        const Run whole = Median3({Zavcmd(), path, out});
        state.counters["decompile_s"] = whole.cpu;
        state.counters["decompile_ratio"] = Ratio(whole.cpu, reference);
        state.counters["decompile_peak_MB"] = whole.peakMb;
    }
    RemoveDir(dir);
}

enum class Shape { kStraight, kBranchy, kMixed };

// One function of `statements` statements, built by gcc -O2:
//   kStraight: dependent assignments through a volatile global, so that
//     each keeps its own instructions;
//   kBranchy: the same as an if/else on a bit of the value (a branch or a
//     conditional move per statement);
//   kMixed: three variables rotating through
//     "x = (x ^ y) * 5 + a[k % 61] - (y >> 3);", `a` a pointer argument
//     (loads through one base register, more live values than registers).
bool WriteStraightLine(const std::string &dir, int statements, std::string &object, Shape shape)
{
    const char *const prefix = shape == Shape::kBranchy ? "/branchy" : shape == Shape::kMixed ? "/mixed" : "/line";
    const std::string name = prefix + std::to_string(statements);
    const std::string source = dir + name + ".c";
    object = dir + name;
    std::ofstream c(source);
    if (shape == Shape::kMixed) {
        const char *const vars[] = {"x", "y", "z"};
        c << "__attribute__((noinline)) int line(const int *a, int x, int y, int z)\n{\n";
        for (int i = 0; i < statements; ++i) {
            const char *x = vars[i % 3];
            const char *y = vars[(i + 1) % 3];
            c << "    " << x << " = (" << x << " ^ " << y << ") * 5 + a[" << i << " % 61] - (" << y << " >> 3);\n";
        }
        c << "    return x + y + z;\n}\nint t[61];\n"
             "int main(int argc, char **argv) { (void)argv; return line(t, argc, 2, 3); }\n";
        c.close();
        return RunChild({"gcc", "-O2", source, "-o", object}).status == 0;
    }
    const bool branchy = shape == Shape::kBranchy;
    c << "volatile int g;\n__attribute__((noinline)) int line(int a, int b)\n{\n";
    for (int i = 0; i < statements; ++i) {
        if (branchy)
            c << "    if (a & " << (1 << (i % 5)) << ") a = a * " << (i % 7 + 3) << " + b; else a = a - " << i
              << "; g = a ^ " << i << ";\n";
        else
            c << "    a = a * " << (i % 7 + 3) << " + b; g = a ^ " << i << ";\n";
    }
    c << "    return a;\n}\nint main(int argc, char **argv) { (void)argv; return line(argc, 2); }\n";
    c.close();
    // A linked program: the code of an object file sits at 0, where the
    // analysis makes no procedure.
    return RunChild({"gcc", "-O2", source, "-o", object}).status == 0;
}

void Growth(benchmark::State &state, Shape shape)
{
    const std::string dir = TempDir();
    std::string small;
    std::string large;
    if (!WriteStraightLine(dir, 1000, small, shape) || !WriteStraightLine(dir, 8000, large, shape)) {
        state.SkipWithError("gcc could not build the generated functions");
        RemoveDir(dir);
        return;
    }
    const std::string out = dir + "/out.c";
    for (auto _ : state) {
        const Run one = Median3({Zavcmd(), small, out});
        const Run eight = Median3({Zavcmd(), large, out});
        state.counters["s_1000"] = one.cpu;
        state.counters["s_8000"] = eight.cpu;
        state.counters["growth"] = one.cpu > 0 ? eight.cpu / one.cpu : 0;
    }
    RemoveDir(dir);
}

void Malformed(benchmark::State &state)
{
    const std::string dir = TempDir();
    std::vector<std::string> write = {"python3", ZAV_SOURCE_DIR "/tests/programs/malformed_variants.py", "write", dir};
    for (const char *fixture : kMalformedFixtures)
        write.push_back(std::string(ZAV_SOURCE_DIR "/tests/fixtures/") + fixture);
    if (RunChild(write).status != 0) {
        state.SkipWithError("the variants could not be written");
        RemoveDir(dir);
        return;
    }
    const std::string out = dir + ".out.c";
    for (auto _ : state) {
        double worst = 0;
        std::string worstName;
        double peakMb = 0;
        std::string peakName;
        int variants = 0;
        for (const char *fixture : kMalformedFixtures) {
            const std::string original = std::string(ZAV_SOURCE_DIR "/tests/fixtures/") + fixture;
            // (The originals take a few milliseconds: the floor stays.)
            const double reference = std::max(TimedReference({Zavcmd(), original, out}), 1.0);
            const std::string base = original.substr(original.rfind('/') + 1) + ".";
            DIR *listing = opendir(dir.c_str());
            if (!listing)
                break;
            while (const dirent *entry = readdir(listing)) {
                const std::string name = entry->d_name;
                if (name.compare(0, base.size(), base) != 0)
                    continue;
                const Run run = RunChild({Zavcmd(), dir + "/" + name, out});
                ++variants;
                if (run.cpu / reference > worst) {
                    worst = run.cpu / reference;
                    worstName = name;
                }
                if (run.peakMb > peakMb) {
                    peakMb = run.peakMb;
                    peakName = name;
                }
            }
            closedir(listing);
        }
        state.counters["variants"] = variants;
        state.counters["worst_ratio"] = worst;
        state.counters["worst_peak_MB"] = peakMb;
        state.SetLabel("worst: " + worstName + ", most memory: " + peakName);
    }
    RemoveDir(dir);
    std::remove(out.c_str());
}

BENCHMARK_CAPTURE(Library, libasan, kLibraries[0], true)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Library, libjvm, kLibraries[1], false)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Growth, straight, Shape::kStraight)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Growth, branchy, Shape::kBranchy)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Growth, mixed, Shape::kMixed)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(Malformed)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
