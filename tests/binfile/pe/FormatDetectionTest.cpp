// Format detection: the probe order, what is and is not recognised, and the
// look-up of files a program names beside it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "PeTestSupport.h"
#include "binfile/COFFFile.h"
#include "binfile/DJGPPFile.h"
#include "binfile/ELFFile.h"
#include "binfile/FormatDetection.h"
#include "binfile/MacFile.h"
#include "binfile/PECoffFile.h"

TEST(FormatDetection, ProbeOrder)
{
    const char *expected[kFormatProbeCount] = {"PE", "ELF", "Mach-O", "DJGPP", "COFF"};
    for (int i = 0; i < kFormatProbeCount; ++i)
        EXPECT_STREQ(kFormatProbes[i].format, expected[i]);
}

// PE programs, DLLs and a bare Intel 386 object file are read by the PE
// reader (before the DJGPP probe, which would accept their DOS stub); the
// project is stored; each call builds its own reader.
TEST(FormatDetection, PeFilesGetThePeReader)
{
    int dummy = 0;
    Project *project = reinterpret_cast<Project *>(&dummy);
    for (const char *name : {"hello32.exe", "hello64.exe", "testdll32.dll", "hello32-signed.exe", "hello32.obj"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<BinaryFile> first(OpenBinaryFile(PeFixture(name).c_str(), project));
        std::unique_ptr<BinaryFile> second(OpenBinaryFile(PeFixture(name).c_str(), project));
        PECoffFile *pe = dynamic_cast<PECoffFile *>(first.get());
        ASSERT_TRUE(pe);
        ASSERT_TRUE(second);
        EXPECT_NE(first.get(), second.get());
        EXPECT_EQ(pe->project, project);
        EXPECT_TRUE(pe->headersRead);
    }
}

// The ELF and Mach-O probes come after PE; only the contents decide.
TEST(FormatDetection, ElfAndMachO)
{
    std::string elf = std::string(ZAV_FIXTURES_DIR) + "/elf/prog-i686";
    std::unique_ptr<BinaryFile> file(OpenBinaryFile(elf.c_str(), nullptr));
    EXPECT_TRUE(dynamic_cast<ELFFile *>(file.get()));
    std::string macho = std::string(ZAV_FIXTURES_DIR) + "/macho/prog-arm64";
    file.reset(OpenBinaryFile(macho.c_str(), nullptr));
    EXPECT_TRUE(dynamic_cast<MacFile *>(file.get()));
    // A PE program under an ELF-looking name is still read as PE.
    std::string renamed = WriteTemp("prog.elf", ReadBytes(PeFixture("testdll32.dll")));
    file.reset(OpenBinaryFile(renamed.c_str(), nullptr));
    EXPECT_TRUE(dynamic_cast<PECoffFile *>(file.get()));
}

// A COFF program behind a DJGPP stub, and a plain big-endian COFF file.
TEST(FormatDetection, DjgppAndCoff)
{
    std::string djgpp = std::string(ZAV_FIXTURES_DIR) + "/coff/djgpp-hello.exe";
    std::unique_ptr<BinaryFile> file(OpenBinaryFile(djgpp.c_str(), nullptr));
    EXPECT_TRUE(dynamic_cast<DJGPPFile *>(file.get()));
    std::string coff = std::string(ZAV_FIXTURES_DIR) + "/coff/m68k-prog.coff";
    file.reset(OpenBinaryFile(coff.c_str(), nullptr));
    EXPECT_TRUE(dynamic_cast<COFFFile *>(file.get()));
    EXPECT_FALSE(dynamic_cast<DJGPPFile *>(file.get()));
    // Intel 386 machine words that the PE reader's bare-COFF test refuses
    // (too short, too many symbols) still fall to the COFF reader, whose
    // probe looks at the first word alone; reads past the end give zeros.
    std::vector<uint8_t> shortCoff = {0x4C, 0x01};
    std::vector<uint8_t> coffLargeCount(20, 0);
    coffLargeCount[0] = 0x4C, coffLargeCount[1] = 0x01, coffLargeCount[14] = 1; // symbol count >= 2^16
    for (const auto &bytes : {shortCoff, coffLargeCount}) {
        file.reset(OpenBinaryFile(WriteTemp("coff-edge", bytes).c_str(), nullptr));
        EXPECT_TRUE(dynamic_cast<COFFFile *>(file.get()));
        EXPECT_FALSE(dynamic_cast<PECoffFile *>(file.get()));
    }
}

TEST(FormatDetection, UnrecognisedFilesGiveNone)
{
    std::vector<uint8_t> lfanewPastEnd(64, 0);
    lfanewPastEnd[0] = 'M', lfanewPastEnd[1] = 'Z', lfanewPastEnd[60] = 0x40; // e_lfanew = 64 = the size
    std::vector<uint8_t> notPe(72, 0);
    notPe[0] = 'M', notPe[1] = 'Z', notPe[60] = 64;
    memcpy(&notPe[64], "PX\0\0", 4);
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o', '\n'}},
        {"mz-lfanew-past-end", lfanewPastEnd},
        {"mz-not-pe", notPe},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<BinaryFile> file(OpenBinaryFile(WriteTemp(c.name, c.bytes).c_str(), nullptr));
        EXPECT_FALSE(file);
    }
    EXPECT_FALSE(OpenBinaryFile((testing::TempDir() + "no-such-file").c_str(), nullptr));
    // Never opened: a directory, a FIFO (opening it would block).
    EXPECT_FALSE(OpenBinaryFile(testing::TempDir().c_str(), nullptr));
    std::string fifo = testing::TempDir() + "pe-fifo";
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(OpenBinaryFile(fifo.c_str(), nullptr));
    unlink(fifo.c_str());
}

// Libraries and program databases are looked for by their bare file name
// beside the main file, and only regular files are taken.
TEST(FormatDetection, FindFileBeside)
{
    std::string dir = testing::TempDir() + "pe-beside/";
    mkdir(dir.c_str(), 0700);
    WriteTemp("pe-beside/main.exe", {1});
    WriteTemp("pe-beside/KERNEL32.DLL", {1});
    mkdir((dir + "sub.dll").c_str(), 0700);
    unlink((dir + "pipe.dll").c_str());
    ASSERT_EQ(mkfifo((dir + "pipe.dll").c_str(), 0600), 0);
    std::string main = dir + "main.exe";
    String found;
    EXPECT_TRUE(FindFileBeside(main.c_str(), "KERNEL32.DLL", found));
    EXPECT_EQ(std::string(found.Text()), dir + "KERNEL32.DLL");
    EXPECT_TRUE(FindFileBeside(main.c_str(), "C:\\Windows\\System32\\kernel32.dll", found));
    EXPECT_EQ(std::string(found.Text()), dir + "KERNEL32.DLL");
    EXPECT_FALSE(FindFileBeside(main.c_str(), "../../etc/passwd", found));
    EXPECT_FALSE(FindFileBeside(main.c_str(), "sub.dll", found));
    EXPECT_FALSE(FindFileBeside(main.c_str(), "pipe.dll", found));
    EXPECT_FALSE(FindFileBeside(main.c_str(), "..", found));
    EXPECT_FALSE(FindFileBeside(main.c_str(), "dir/", found));
    EXPECT_STREQ(BareFileName("c:lib\\x/y.dll"), "y.dll");
    unlink((dir + "pipe.dll").c_str());
}
