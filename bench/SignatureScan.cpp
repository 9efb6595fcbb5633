// Speed of the signature scan: a 10 MB code section scanned with 1,000
// signatures, most of them sharing their first bytes as real prologues do,
// over code made of those prologues and random bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Section.h"
#include "binfile/SignatureFile.h"

namespace {

const uint32_t kCodeSize = 10u << 20;
const int kSignatures = 1000;

// The 1,000 signatures: a prologue (three kinds), a few random fixed bytes,
// a relocated call and more fixed bytes.
std::string SignatureText()
{
    std::mt19937 random(7);
    std::string text;
    const char *prologues[] = {"55 89 E5", "55 8B EC", "53 83 EC"};
    for (int i = 0; i < kSignatures; ++i) {
        char line[160];
        std::snprintf(line, sizeof line, "routine%d\n%s %02X %02X E8 XX XX XX XX  {X=(pcrel)callee%d}\n%02X %02X ?? %02X\n;\n",
                      i, prologues[i % 3], unsigned(random() & 0xFF), unsigned(random() & 0xFF), i,
                      unsigned(random() & 0xFF), unsigned(random() & 0xFF), unsigned(random() & 0xFF));
        text += line;
    }
    return text;
}

// A file of 10 MB of code: random bytes with a prologue every 64 bytes.
std::string CodeFile()
{
    std::string path = "/tmp/zav_bench_signature_scan.bin";
    std::vector<uint8_t> bytes(kCodeSize);
    std::mt19937 random(11);
    for (uint8_t &b : bytes)
        b = static_cast<uint8_t>(random());
    for (uint32_t at = 0; at + 3 <= kCodeSize; at += 64) {
        bytes[at] = 0x55;
        bytes[at + 1] = 0x89;
        bytes[at + 2] = 0xE5;
    }
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

void BM_ScanTenMegabytes(benchmark::State &state)
{
    const std::string text = SignatureText();
    const std::string path = CodeFile();
    SignatureFile list;
    FILE *stream = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    list.ReadStream(stream);
    std::fclose(stream);
    for (auto _ : state) {
        BinaryFile file(path.c_str());
        file.Open();
        Section *section = new Section(&file, 0, kCodeSize);
        section->flags = kSectRead | kSectExecute;
        section->start = Address(0x400000);
        file.AddSection(section);
        list.Scan(file);
        benchmark::DoNotOptimize(file.symbols.symbolsByAddress.First());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kCodeSize);
    std::remove(path.c_str());
}
BENCHMARK(BM_ScanTenMegabytes)->Unit(benchmark::kMillisecond);

} // namespace
