// The PE32 loader against broken files: the shipped DLL cut short or with one header, section,
// relocation or export spoiled, and small DLLs written here to try imports, relocations and entry
// points. Every one must give a clear one-line error, never a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/filter_host.h"
#include "host/guarded_call.h"
#include "host/pe_image.h"
#include "tests/breaches.h"
#include "tests/fixtures/host/shipped_dll.h"

// Callees that tell what they found on the stack: esp at the call instruction (below the return
// address), and the third or ninth argument, cdecl or stdcall.
extern "C" uint32_t EspAtTheCall();
extern "C" uint32_t ThirdArgument();
extern "C" uint32_t ThirdOfThreePopped();
extern "C" uint32_t NinthArgument();
// On entry esp points at the return address, so the caller's esp at the call instruction is
// 4(%esp), the third 4-byte argument is at 4 + 2 * 4 = 12 and the ninth at 4 + 8 * 4 = 36. The
// variant ending in "ret $12" removes its three arguments itself, as stdcall requires; the others
// leave them to the caller.
__asm__(".text\n" REREZEZ_ASM_NAME(EspAtTheCall) ": leal 4(%esp), %eax\n ret\n"   //
        REREZEZ_ASM_NAME(ThirdArgument) ": movl 12(%esp), %eax\n ret\n"           //
        REREZEZ_ASM_NAME(ThirdOfThreePopped) ": movl 12(%esp), %eax\n ret $12\n"  //
        REREZEZ_ASM_NAME(NinthArgument) ": movl 36(%esp), %eax\n ret\n");

namespace rerezez::host {
namespace {

using Bytes = std::vector<uint8_t>;

// GuardedCall takes its callee as a 32-bit number. The cast loses nothing because the callees
// above are 32-bit code, where a pointer has that size.
uint32_t FunctionAddress(uint32_t (*f)()) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(f));
}

// Reads little-endian from any alignment, without a bounds check: at + 3 must lie inside the file.
// The top byte is widened to unsigned before its shift, since a value of 0x80 or more shifted by
// 24 would not fit a signed int.
uint32_t Get32(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24;
}
uint16_t Get16(const Bytes& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
// Overwrites four bytes in place and never grows the vector, so the field must already exist in
// the buffer.
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Where things are in a PE file, found the way the loader finds them.
struct Layout {
  // File offsets, not addresses in the loaded image: the PE signature, the COFF header, the
  // optional header and the section table.
  size_t pe, coff, optional, sections;
  size_t Section(int i) const { return sections + 40 * size_t(i); }
  // In a PE32 optional header the data directories start after 96 bytes, each an RVA followed by a
  // size. The tests use index 0 (exports) and 5 (base relocations).
  size_t Directory(int d) const { return optional + 96 + 8 * size_t(d); }
};

// Follows the offset stored at 0x3C, then steps over the 4-byte signature and the 20-byte COFF
// header. The section table's place depends on the optional header size stored at coff + 16. For a
// file from WriteDll this gives pe 0x40, coff 0x44, optional 0x58 and sections 0x58 + 224 = 0x138.
// Nothing is checked, so it must be given an intact file.
Layout LayoutOf(const Bytes& b) {
  Layout l;
  l.pe = Get32(b, 0x3C);
  l.coff = l.pe + 4;
  l.optional = l.coff + 20;
  l.sections = l.optional + Get16(b, l.coff + 16);
  return l;
}

// The file offset of an RVA that lies in a section's raw data.
size_t FileOffset(const Bytes& b, uint32_t rva) {
  const Layout l = LayoutOf(b);
  for (int i = 0; i < Get16(b, l.coff + 2); ++i) {
    // A section header holds its RVA at +12, its raw size at +16 and its raw file offset at +20. A
    // section with RVA 0x1000, raw size 0x400 and raw offset 0x200 maps RVA 0x1200 to file offset
    // 0x400.
    const uint32_t start = Get32(b, l.Section(i) + 12), raw = Get32(b, l.Section(i) + 16);
    if (rva >= start && rva < start + raw) return Get32(b, l.Section(i) + 20) + (rva - start);
  }
  // The failure is recorded without stopping the test, because a function that returns a value
  // cannot use the fatal assertions.
  ADD_FAILURE() << "rva " << rva << " is in no section's raw data";
  return 0;
}

// Returns an empty string when the load succeeds. A caller that searches the result for expected
// words therefore also fails when a broken file is accepted. The form of the message is checked
// here, so every refusal that passes through this helper must be non-empty and on one line.
std::string LoadError(const Bytes& file, std::span<const HostImport> imports = DefaultImports()) {
  std::string error;
  const auto dll = LoadDll(file, imports, &error);
  if (dll) return "";
  EXPECT_NE(error, "") << "a failed load must say why";
  EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
  return error;
}

// Goes one step further than LoadError: OpenFilter also looks at the export's name and ordinal and
// at the descriptor, which LoadDll alone accepts.
std::string OpenError(const Bytes& file) {
  FilterDll filter;
  std::string error;
  return OpenFilter(file, &filter, &error) ? "" : error;
}

TEST(ShippedDllLoading, LoadsAndReportsItsModuleName) {
  const Bytes file = ShippedDllBytes();
  ASSERT_FALSE(file.empty());
  std::string error;
  const auto dll = LoadDll(file, DefaultImports(), &error);
  ASSERT_TRUE(dll) << error;
  EXPECT_EQ(dll->moduleName, "rerezez.auf");
  ExportedFunction entry;
  ASSERT_TRUE(FindExport(*dll, "GetFilterTable", &entry, &error)) << error;
  EXPECT_EQ(entry.ordinal, 1u);
}

TEST(ShippedDllLoading, RefusesEveryTruncation) {
  const Bytes file = ShippedDllBytes();
  ASSERT_FALSE(file.empty());
  const Layout l = LayoutOf(file);
  // The header of the last section, found from the section count at coff + 2; cutting 39 bytes
  // into it leaves the 40-byte header one byte short.
  const size_t lastSection = l.Section(Get16(file, l.coff + 2) - 1);
  // Each cut ends the file inside or just after a different structure, in file order: before the
  // PE offset at 0x3C is present, just after it, then inside the signature, the COFF header, the
  // optional header, the first and last section headers and the first section's data. The last one
  // drops only the final byte of the file.
  const size_t cuts[] = {0,
                         1,
                         0x3C,
                         0x40,
                         l.pe + 2,
                         l.coff + 10,
                         l.optional + 50,
                         l.sections + 20,
                         lastSection + 39,
                         Get32(file, l.Section(0) + 20) + 1,
                         file.size() - 1};
  for (const size_t cut : cuts) {
    const Bytes shorter(file.begin(), file.begin() + cut);
    EXPECT_NE(LoadError(shorter), "") << "cut at " << cut << " bytes";
  }
}

// One spoiled field of the shipped DLL each, and the words its error must contain.
TEST(ShippedDllLoading, RefusesSpoiledHeadersSectionsRelocationsAndExports) {
  const Bytes file = ShippedDllBytes();
  ASSERT_FALSE(file.empty());
  const Layout l = LayoutOf(file);
  // These offsets are taken from the intact file, before a case changes anything, so the lambdas
  // below can capture them by reference and apply them to their own copies.
  const uint32_t relocRva = Get32(file, l.Directory(5));
  const size_t reloc = FileOffset(file, relocRva);
  const size_t exports = FileOffset(file, Get32(file, l.Directory(0)));
  const uint32_t imageSize = Get32(file, l.optional + 56);

  struct Spoil {
    const char* name;
    std::function<void(Bytes&)> spoil;
    const char* error;
  };
  // The wrapping values are chosen so that a 32-bit sum looks harmless. With a raw size of 0x400,
  // the data offset becomes 0 - 0x400 + 0x200 = 0xFFFFFE00, and offset plus size wraps to 0x200,
  // which is inside the file. In the relocation cases the block starts with its page RVA and, at
  // +4, its size; the entries follow at +8. Byte +9 is the high byte of the first entry, whose top
  // four bits are the type, so 0xA0 makes it type 10.
  const Spoil cases[] = {
      {"no MZ", [](Bytes& b) { b[0] = 'X'; }, "MZ"},
      {"PE header beyond the file", [](Bytes& b) { Put32(b, 0x3C, uint32_t(b.size())); },
       "outside the file"},
      {"PE header offset that wraps", [](Bytes& b) { Put32(b, 0x3C, 0xFFFFFFF0); },
       "outside the file"},
      {"no PE signature", [&](Bytes& b) { b[l.pe + 1] = 'X'; }, "no PE signature"},
      {"x86-64 machine", [&](Bytes& b) { Put16(b, l.coff, 0x8664); }, "machine 0x8664"},
      {"not a DLL", [&](Bytes& b) { b[l.coff + 19] &= ~0x20; }, "not a DLL"},
      {"PE32+ optional header", [&](Bytes& b) { Put16(b, l.optional, 0x20B); }, "PE32"},
      {"no sections", [&](Bytes& b) { Put16(b, l.coff + 2, 0); }, "section count"},
      {"optional header too short", [&](Bytes& b) { Put16(b, l.coff + 16, 64); }, "too short"},
      {"seventeen data directories", [&](Bytes& b) { Put32(b, l.optional + 92, 17); },
       "data directory count"},
      {"section alignment not a power of two", [&](Bytes& b) { Put32(b, l.optional + 32, 0x1001); },
       "alignment"},
      {"huge image", [&](Bytes& b) { Put32(b, l.optional + 56, 0x7FFFF000); }, "image size"},
      {"image smaller than its sections", [&](Bytes& b) { Put32(b, l.optional + 56, 0x2000); },
       "beyond the image size"},
      {"headers larger than the file",
       [&](Bytes& b) { Put32(b, l.optional + 60, uint32_t(b.size()) + 0x200); }, "headers"},
      {"section data beyond the file",
       [&](Bytes& b) { Put32(b, l.Section(0) + 20, uint32_t(b.size())); }, "outside the file"},
      {"section data size that wraps", [&](Bytes& b) { Put32(b, l.Section(0) + 16, 0xFFFFFE00); },
       "outside the file"},
      {"overlapping sections",
       [&](Bytes& b) { Put32(b, l.Section(1) + 12, Get32(b, l.Section(0) + 12)); }, "overlapping"},
      {"export directory outside the image",
       [&](Bytes& b) { Put32(b, l.Directory(0), imageSize - 8); }, "outside the image"},
      // Ranges whose end wraps past 2^32, which 32-bit sums would take as small.
      {"section virtual size that wraps",
       [&](Bytes& b) { Put32(b, l.Section(0) + 8, 0u - Get32(b, l.Section(0) + 12)); },
       "beyond the image size"},
      {"section virtual size that wraps past its start",
       [&](Bytes& b) { Put32(b, l.Section(0) + 8, 0xFFFFFFFF); }, "beyond the image size"},
      {"section data offset that wraps",
       [&](Bytes& b) { Put32(b, l.Section(0) + 20, 0u - Get32(b, l.Section(0) + 16) + 0x200); },
       "outside the file"},
      {"export directory size that wraps",
       [&](Bytes& b) { Put32(b, l.Directory(0) + 4, 0u - Get32(b, l.Directory(0)) + 0x10); },
       "outside the image"},
      {"relocation directory size that wraps",
       [&](Bytes& b) { Put32(b, l.Directory(5) + 4, 0xFFFFFFFF); }, "outside the image"},
      {"relocation of an unsupported type", [&](Bytes& b) { b[reloc + 9] = 0xA0; },
       "unsupported relocation type 10"},
      {"relocation block of size 0", [&](Bytes& b) { Put32(b, reloc + 4, 0); },
       "bad relocation block"},
      {"relocation block longer than the directory",
       [&](Bytes& b) { Put32(b, reloc + 4, 0x10000); }, "bad relocation block"},
      {"relocation outside the image", [&](Bytes& b) { Put32(b, reloc, 0xFFFFF000); },
       "outside the image"},
      {"entry point outside the code", [&](Bytes& b) { Put32(b, l.optional + 16, relocRva); },
       "entry point"},
  };
  for (const Spoil& c : cases) {
    // Each case starts from a fresh copy, so that an error comes from its own change and not from
    // an earlier one.
    Bytes spoiled = file;
    c.spoil(spoiled);
    const std::string error = LoadError(spoiled);
    EXPECT_NE(error.find(c.error), std::string::npos)
        << c.name << ": error \"" << error << "\" does not mention \"" << c.error << "\"";
  }

  // The export itself: renamed, or moved to ordinal 2.
  Bytes renamed = file;
  static constexpr char kName[] = "GetFilterTable";
  // The search covers the 14 letters without the terminating zero. Changing the last letter in
  // place keeps the length, so no offset elsewhere in the file has to move.
  const auto name = std::search(renamed.begin(), renamed.end(), kName, kName + 14);
  ASSERT_NE(name, renamed.end());
  name[13] = 'X';
  EXPECT_NE(OpenError(renamed).find("does not export GetFilterTable"), std::string::npos);
  Bytes secondOrdinal = file;
  // The field at +16 of the export directory is the ordinal base. Raising it from 1 to 2 renumbers
  // the export while its name and address stay valid.
  Put32(secondOrdinal, exports + 16, 2);
  EXPECT_NE(OpenError(secondOrdinal).find("ordinal 2, not 1"), std::string::npos);
}

// A small DLL written here: one section holding an entry point, GetFilterTable (which returns
// the address of a zeroed descriptor, through a relocation), the export directory, one
// relocation block and, if asked, an import directory.
struct SyntheticDll {
  // An entry point reports success with a non-zero result; 0 makes the load fail.
  uint32_t entryResult = 1;
  // ebx belongs to the caller under the 32-bit convention, so a callee that changes it must
  // restore it.
  bool entryClobbersEbx = false;
  bool entryLeavesArguments = false;  // returns with a plain ret, as a cdecl function would
  uint32_t ordinalBase = 1;
  // Type 3 adds the distance the image has moved to a whole 32-bit word.
  uint16_t relocationType = 3;
  std::string importDll;                 // none when empty
  std::vector<std::string> importNames;  // "#N" imports by ordinal
};

// kImageBase is the preferred load address and kText the section's RVA; the constants after them
// are offsets within the section. Add kText for an RVA or 0x200 for a file offset: kExports is RVA
// 0x1200 and file offset 0x400.
constexpr uint32_t kImageBase = 0x10000000, kText = 0x1000;
constexpr uint32_t kEntry = 0x000, kGetFilterTable = 0x010, kDescriptor = 0x100, kExports = 0x200;
// The space between the offsets limits what a test may ask for. The lookup table and the slots
// have 32 bytes each, room for seven imports and the zero that ends the list.
constexpr uint32_t kRelocs = 0x280, kImports = 0x300, kImportLookup = 0x330, kImportSlots = 0x350;
// The DLL name has 16 bytes with its terminator, and the import names share the 128 bytes up to
// kTextSize. WriteDll does not check these limits.
constexpr uint32_t kImportDllName = 0x370, kImportNames = 0x380, kTextSize = 0x400;

Bytes WriteDll(const SyntheticDll& s) {
  // The zero fill matters: it supplies the descriptor, the terminators of the import tables, the
  // import hints and every header field not set below.
  Bytes b(0x200 + kTextSize, 0);
  b[0] = 'M', b[1] = 'Z';
  Put32(b, 0x3C, 0x40);
  std::memcpy(&b[0x40], "PE\0\0", 4);
  const size_t coff = 0x44, opt = coff + 20, section = opt + 224;
  Put16(b, coff, 0x14C);
  Put16(b, coff + 2, 1);
  // 224 bytes are the 96 fixed ones plus 16 directories of 8.
  Put16(b, coff + 16, 224);
  Put16(b, coff + 18, 0x2102);  // executable image, 32-bit, DLL
  Put16(b, opt, 0x10B);
  Put32(b, opt + 16, kText + kEntry);
  Put32(b, opt + 28, kImageBase);
  Put32(b, opt + 32, 0x1000);
  Put32(b, opt + 36, 0x200);
  // One 0x1000 page for the headers and one for the section, which ends at 0x1400 and is rounded
  // up to the alignment.
  Put32(b, opt + 56, 0x2000);
  Put32(b, opt + 60, 0x200);
  Put32(b, opt + 92, 16);
  Put32(b, opt + 96, kText + kExports);
  // Covers the directory, its tables and both names, up to offset 0x270. GetFilterTable's code
  // must stay outside this range, because an export address inside it denotes a forwarder string.
  Put32(b, opt + 100, 0x70);
  if (!s.importDll.empty()) {
    Put32(b, opt + 104, kText + kImports);
    // Two 20-byte descriptors: the one written below and the all-zero one that ends the list.
    Put32(b, opt + 108, 40);
  }
  Put32(b, opt + 96 + 8 * 5, kText + kRelocs);
  // An 8-byte block header and two 2-byte entries.
  Put32(b, opt + 96 + 8 * 5 + 4, 12);
  std::memcpy(&b[section], ".text", 5);
  Put32(b, section + 8, kTextSize);
  Put32(b, section + 12, kText);
  Put32(b, section + 16, kTextSize);
  Put32(b, section + 20, 0x200);
  Put32(b, section + 36, 0xE0000020);  // code; execute, read, write

  // The pointer stays valid because the vector is not resized after this. The helpers below take
  // offsets within the section and add the 0x200 bytes of headers themselves.
  uint8_t* t = &b[0x200];
  auto text32 = [&b](uint32_t at, uint32_t v) { Put32(b, 0x200 + at, v); };
  auto text16 = [&b](uint32_t at, uint16_t v) { Put16(b, 0x200 + at, v); };
  auto textString = [t](uint32_t at, const std::string& v) {
    std::memcpy(t + at, v.c_str(), v.size() + 1);
  };
  // Entry point: [xor ebx, ebx;] mov eax, result; ret 12 (or ret).
  uint32_t at = kEntry;
  // The extra two bytes shift the rest of the entry point. At its longest it takes 2 + 5 + 3 = 10
  // bytes, which still ends before GetFilterTable at 0x010.
  if (s.entryClobbersEbx) t[at++] = 0x31, t[at++] = 0xDB;
  t[at++] = 0xB8;
  text32(at, s.entryResult);
  at += 4;
  if (s.entryLeavesArguments) {
    t[at] = 0xC3;
  } else {
    t[at] = 0xC2, t[at + 1] = 12, t[at + 2] = 0;
  }
  // GetFilterTable: mov eax, descriptor address; ret.
  t[kGetFilterTable] = 0xB8;
  // An absolute address, right only at the preferred base: 0x10000000 + 0x1000 + 0x100 =
  // 0x10001100. Anywhere else the relocation below has to correct it.
  text32(kGetFilterTable + 1, kImageBase + kText + kDescriptor);
  t[kGetFilterTable + 5] = 0xC3;

  text32(kExports + 12, kText + 0x260);  // module name
  text32(kExports + 16, s.ordinalBase);
  text32(kExports + 20, 1);
  text32(kExports + 24, 1);
  text32(kExports + 28, kText + 0x228);
  text32(kExports + 32, kText + 0x22C);
  text32(kExports + 36, kText + 0x230);
  text32(0x228, kText + kGetFilterTable);
  text32(0x22C, kText + 0x240);
  // The ordinal table holds an index into the address table, without the base; the export's
  // ordinal is 0 + ordinalBase.
  text16(0x230, 0);
  textString(0x240, "GetFilterTable");
  textString(0x260, "synthetic.auf");

  text32(kRelocs, kText);
  text32(kRelocs + 4, 12);
  // The type takes the top four bits and the offset within the page the lower twelve. Type 3 at
  // 0x011 gives 0x3011; the + 1 skips the opcode, so that the address inside the mov instruction
  // is patched.
  text16(kRelocs + 8, static_cast<uint16_t>(s.relocationType << 12 | (kGetFilterTable + 1)));
  text16(kRelocs + 10, 0);  // padding entry (type 0)

  if (!s.importDll.empty()) {
    text32(kImports, kText + kImportLookup);
    text32(kImports + 12, kText + kImportDllName);
    text32(kImports + 16, kText + kImportSlots);
    textString(kImportDllName, s.importDll);
    uint32_t name = kImportNames;
    for (size_t i = 0; i < s.importNames.size(); ++i) {
      uint32_t entry = kText + name;
      if (s.importNames[i][0] == '#') {
        // The top bit marks an import by ordinal, so "#5" becomes 0x80000005 and needs no name
        // entry.
        entry = 0x80000000u | static_cast<uint32_t>(std::stoul(s.importNames[i].substr(1)));
      } else {
        textString(name + 2, s.importNames[i]);
        // An entry is a 2-byte hint, the name and its zero, rounded up to an even size. "memcpy"
        // needs 2 + 6 + 1 = 9 bytes and takes 10; "memmove" needs exactly 10.
        name += (2 + static_cast<uint32_t>(s.importNames[i].size()) + 2) & ~1u;
      }
      text32(kImportLookup + 4 * uint32_t(i), entry);
      // On disk the slots repeat the lookup entries; binding replaces them with the addresses of
      // the functions provided.
      text32(kImportSlots + 4 * uint32_t(i), entry);
    }
  }
  return b;
}

// Each breach of the calling convention that the trampoline claims to catch, by a callee that
// commits it, and nothing reported for a callee that keeps to it.
TEST(GuardedCall, SeesEachBreachOfTheConvention) {
  for (const rerezez::testing::Breach& b : rerezez::testing::Breaches()) {
    const uint32_t args[1] = {0};
    const CallReport report = GuardedCall(b.callee, args);
    EXPECT_NE(report.fault.find(b.fault), std::string::npos)
        << "expected \"" << b.fault << "\", got \"" << report.fault << "\"";
  }
}

// The stack the callee finds: esp at the call instruction at the offset asked for modulo 16, and
// the arguments where the callee reads them, also at offsets the host never asks for (they round
// down to a multiple of four: a misaligned esp would break every 32-bit callee).
TEST(GuardedCall, SetsTheStackOffsetItIsAskedFor) {
  const struct {
    uint32_t asked, found;
  } offsets[] = {{0, 0},  {4, 4},  {8, 8},   {12, 12},        {1, 0},
                 {3, 0},  {5, 4},  {11, 8},  {13, 12},        {15, 12},
                 {16, 0}, {20, 4}, {28, 12}, {0x80000008, 8}, {0xFFFFFFFF, 12}};
  // The third and ninth values differ from all the others, so a callee that reads the wrong slot
  // returns a visibly wrong result.
  const uint32_t args[9] = {0x11111111, 0x22222222, 0x33333333, 4, 5, 6, 7, 8, 0x99999999};
  for (const auto& o : offsets) {
    SCOPED_TRACE("offset " + std::to_string(o.asked));
    for (const bool pops : {false, true}) {
      // With no arguments there is nothing to pop, so the same plain ret is correct under both
      // conventions.
      const CallReport at = GuardedCall(FunctionAddress(EspAtTheCall), {},
                                        {.stackOffset = o.asked, .calleePops = pops});
      EXPECT_EQ(at.fault, "");
      EXPECT_EQ(at.result % 16, o.found);
      const CallReport third =
          GuardedCall(FunctionAddress(pops ? ThirdOfThreePopped : ThirdArgument),
                      std::span(args, 3), {.stackOffset = o.asked, .calleePops = pops});
      EXPECT_EQ(third.fault, "");
      EXPECT_EQ(third.result, args[2]);
    }
    // Run only with the caller popping, since NinthArgument leaves its nine arguments on the
    // stack.
    const CallReport ninth =
        GuardedCall(FunctionAddress(NinthArgument), args, {.stackOffset = o.asked});
    EXPECT_EQ(ninth.fault, "");
    EXPECT_EQ(ninth.result, args[8]);
  }
}

TEST(SyntheticDllLoading, MovesTheImageAndFindsItsExport) {
  std::string error;
  const auto dll = LoadDll(WriteDll({}), DefaultImports(), &error);
  ASSERT_TRUE(dll) << error;
  EXPECT_EQ(dll->moduleName, "synthetic.auf");
  ExportedFunction entry;
  ASSERT_TRUE(FindExport(*dll, "GetFilterTable", &entry, &error)) << error;
  EXPECT_EQ(entry.address, AddressOf(dll->base) + kText + kGetFilterTable);
  const CallReport report = GuardedCall(entry.address, {});
  EXPECT_EQ(report.fault, "");
  // The code returns the address stored in its mov instruction. If the image lands at 0x20000000,
  // for example, the stored 0x10001100 must have become 0x20001100.
  EXPECT_EQ(report.result, AddressOf(dll->base) + kText + kDescriptor)
      << "the relocation did not follow the image to its new place";
}

TEST(SyntheticDllLoading, BindsTheImportsTheHostProvidesAndRefusesOthers) {
  struct ImportCase {
    const char* dll;
    std::vector<std::string> names;
    const char* error;  // "" when the load must succeed
  };
  // The second case differs from the first in the case of the DLL name, which must not matter. The
  // fourth mixes a provided function with an unknown one, and the error must name the unknown one.
  const ImportCase cases[] = {
      {"msvcrt.dll", {"memset", "memcpy", "memmove"}, ""},
      {"MSVCRT.DLL", {"memcpy"}, ""},
      {"KERNEL32.dll", {"ExitProcess"}, "imports KERNEL32.dll!ExitProcess"},
      {"msvcrt.dll", {"memcpy", "malloc"}, "imports msvcrt.dll!malloc"},
      {"msvcrt.dll", {"#5"}, "imports msvcrt.dll!#5"},
  };
  for (const ImportCase& c : cases) {
    SyntheticDll s;
    s.importDll = c.dll;
    s.importNames = c.names;
    std::string error;
    const auto dll = LoadDll(WriteDll(s), DefaultImports(), &error);
    if (*c.error != '\0') {
      EXPECT_FALSE(dll);
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      continue;
    }
    ASSERT_TRUE(dll) << c.dll << ": " << error;
    for (size_t i = 0; i < c.names.size(); ++i) {
      const auto provided =
          std::find_if(DefaultImports().begin(), DefaultImports().end(),
                       [&](const HostImport& h) { return c.names[i] == h.function; });
      ASSERT_NE(provided, DefaultImports().end());
      // Slot i must hold the host's address for name i, which also shows that the order of the
      // imports is kept.
      EXPECT_EQ(PointerTo<const uint32_t>(AddressOf(dll->base) + kText + kImportSlots)[i],
                provided->address)
          << c.names[i];
    }
  }
  SyntheticDll none;
  none.importDll = "msvcrt.dll";
  none.importNames = {"memcpy"};
  // The empty braces replace the default table, so even a function that the host normally offers
  // is refused.
  EXPECT_NE(LoadError(WriteDll(none), {}).find("msvcrt.dll!memcpy"), std::string::npos)
      << "with an empty table nothing is provided";
}

TEST(SyntheticDllLoading, RefusesBadEntryPointsRelocationsAndExports) {
  struct Case {
    const char* name;
    void (*change)(SyntheticDll&);
    const char* error;
  };
  // The entry point is called with three arguments, 12 bytes. One that returns with a plain ret
  // leaves them on the stack, hence the -12. The last two cases change only the type bits of the
  // one relocation entry.
  const Case cases[] = {
      {"entry point that refuses", [](SyntheticDll& s) { s.entryResult = 0; }, "returned 0"},
      {"entry point that clobbers ebx", [](SyntheticDll& s) { s.entryClobbersEbx = true; },
       "ebx changed"},
      {"entry point that leaves its arguments",
       [](SyntheticDll& s) { s.entryLeavesArguments = true; }, "esp off by -12"},
      {"64-bit relocation", [](SyntheticDll& s) { s.relocationType = 10; },
       "unsupported relocation type 10"},
      {"high-half relocation", [](SyntheticDll& s) { s.relocationType = 1; },
       "unsupported relocation type 1"},
  };
  for (const Case& c : cases) {
    SyntheticDll dll;
    c.change(dll);
    EXPECT_NE(LoadError(WriteDll(dll)).find(c.error), std::string::npos) << c.name;
  }

  // The file loads and its export has the right name; only the ordinal, 2 + 0, makes OpenFilter
  // refuse it.
  SyntheticDll secondOrdinal;
  secondOrdinal.ordinalBase = 2;
  EXPECT_NE(OpenError(WriteDll(secondOrdinal)).find("ordinal 2, not 1"), std::string::npos);
  // Its descriptor is all zeros: the name pointer leads nowhere.
  EXPECT_NE(OpenError(WriteDll({})).find("filter name"), std::string::npos);
}

}  // namespace
}  // namespace rerezez::host
