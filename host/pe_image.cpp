/*
 * Loads a 32-bit PE DLL into the memory of this process and answers questions about the loaded
 * image. LoadDll checks the headers, maps and fills the image, relocates it, binds its imports,
 * sets page protections and then calls the entry point; the order matters because the patching
 * steps need writable pages and the entry point needs finished code. The LoadedDll owns the
 * mapping, and its destructor detaches and unmaps. FindExport later reads that image, relying on
 * directory ranges that ParseHeaders checked, while InsideImage, InsideCode and ImageString test
 * addresses that the DLL hands out.
 */
#include "host/pe_image.h"

#include <strings.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/guarded_call.h"

namespace rerezez::host {
namespace {

// The PE/COFF records this loader reads, as byte offsets within each record.
constexpr uint32_t kDosHeaderSize = 0x40;
constexpr uint32_t kDosNewHeader = 0x3C;  // file offset of the "PE\0\0" signature
constexpr uint32_t kCoffSize = 20;        // machine, section count, ..., characteristics
constexpr uint32_t kOptionalFixedSize = 96;
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint32_t kExportDirectorySize = 40;
constexpr uint32_t kImportDescriptorSize = 20;

constexpr uint16_t kMachineI386 = 0x14C;
constexpr uint16_t kOptionalMagicPe32 = 0x10B;
constexpr uint16_t kFileExecutable = 0x0002;
constexpr uint16_t kFileRelocsStripped = 0x0001;
constexpr uint16_t kFileDll = 0x2000;
constexpr uint32_t kSectionExecute = 0x20000000;
constexpr uint32_t kSectionWrite = 0x80000000;

constexpr int kExportDirectory = 0, kImportDirectory = 1, kRelocDirectory = 5;
constexpr uint32_t kMaxDirectories = 16;
constexpr uint32_t kMaxSections = 96;
// 256 MiB. The cap also keeps the sums that round an image up to whole pages within 32 bits.
constexpr uint32_t kMaxImageSize = 256u << 20;
constexpr uint32_t kMaxExports = 0x10000;

constexpr uint16_t kRelocAbsolute = 0, kRelocHighLow = 3;

constexpr uint32_t kAttach = 1, kDetach = 0;

uint16_t Get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t Get32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Whether [offset, offset + size) lies within [0, limit), computed without wrapping.
bool Within(uint64_t offset, uint64_t size, uint64_t limit) {
  // Subtracting from limit avoids the sum offset + size. With limit 0x100, offset 0xF0 and size
  // 0x20, the comparison is 0x20 <= 0x10 and fails.
  return offset <= limit && size <= limit - offset;
}

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

bool Fail(std::string* error, std::string text) {
  *error = std::move(text);
  return false;
}

bool PowerOfTwo(uint32_t value) {
  // Clearing the lowest set bit leaves zero for a power of two: 0x1000 & 0xFFF is 0, while 0x1800
  // & 0x17FF is 0x1000. Zero needs its own test, as it would pass.
  return value != 0 && (value & (value - 1)) == 0;
}

struct Directory {
  uint32_t rva = 0, size = 0;
};

struct SectionHeader {
  std::string name;
  uint32_t virtualSize, rva, rawSize, rawOffset, characteristics;
  uint32_t extent() const { return virtualSize != 0 ? virtualSize : rawSize; }
};

struct Headers {
  uint16_t characteristics;
  uint32_t entryRva, imageBase, sectionAlignment, fileAlignment, imageSize, headersSize;
  Directory directories[kMaxDirectories];
  std::vector<SectionHeader> sections;
};

// Fills h from the file and checks ranges that later steps use without testing again, so their
// direct reads from the export and relocation directories depend on a true result. On failure h
// may be half filled.
bool ParseHeaders(std::span<const uint8_t> file, Headers* h, std::string* error) {
  const uint64_t fileSize = file.size();
  const uint8_t* bytes = file.data();
  if (fileSize < kDosHeaderSize)
    return Fail(error, "file too short for a DOS header (" + std::to_string(fileSize) + " bytes)");
  if (bytes[0] != 'M' || bytes[1] != 'Z') return Fail(error, "no MZ signature at the start");
  const uint32_t pe = Get32(bytes + kDosNewHeader);
  if (!Within(pe, 4 + kCoffSize, fileSize))
    return Fail(error, "PE header offset " + Hex(pe) + " lies outside the file");
  if (std::memcmp(bytes + pe, "PE\0\0", 4) != 0)
    return Fail(error, "no PE signature at offset " + Hex(pe));

  const uint8_t* coff = bytes + pe + 4;
  const uint16_t machine = Get16(coff);
  const uint16_t sectionCount = Get16(coff + 2);
  const uint16_t optionalSize = Get16(coff + 16);
  h->characteristics = Get16(coff + 18);
  if (machine != kMachineI386)
    return Fail(error, "machine " + Hex(machine) + " is not i386 (0x14C)");
  if (!(h->characteristics & kFileExecutable)) return Fail(error, "not an executable image");
  if (!(h->characteristics & kFileDll)) return Fail(error, "not a DLL (the DLL flag is clear)");
  if (sectionCount == 0 || sectionCount > kMaxSections)
    return Fail(error, "implausible section count " + std::to_string(sectionCount));
  if (optionalSize < kOptionalFixedSize)
    return Fail(error, "optional header too short (" + std::to_string(optionalSize) + " bytes)");

  const uint64_t optionalOffset = uint64_t{pe} + 4 + kCoffSize;
  if (!Within(optionalOffset, optionalSize, fileSize))
    return Fail(error, "file ends inside the optional header");
  const uint8_t* opt = bytes + optionalOffset;
  if (Get16(opt) != kOptionalMagicPe32)
    return Fail(error, "optional header magic " + Hex(Get16(opt)) + " is not PE32 (0x10B)");
  h->entryRva = Get32(opt + 16);
  h->imageBase = Get32(opt + 28);
  h->sectionAlignment = Get32(opt + 32);
  h->fileAlignment = Get32(opt + 36);
  h->imageSize = Get32(opt + 56);
  h->headersSize = Get32(opt + 60);
  const uint32_t directoryCount = Get32(opt + 92);
  // The count is capped first, so 8 * directoryCount cannot wrap; 16 entries need 96 + 128 = 224
  // bytes. Entries beyond the count stay zero, which means absent.
  if (directoryCount > kMaxDirectories || kOptionalFixedSize + 8 * directoryCount > optionalSize)
    return Fail(error, "bad data directory count " + std::to_string(directoryCount));
  for (uint32_t i = 0; i < directoryCount; ++i) {
    h->directories[i].rva = Get32(opt + kOptionalFixedSize + 8 * i);
    h->directories[i].size = Get32(opt + kOptionalFixedSize + 8 * i + 4);
  }
  if (!PowerOfTwo(h->sectionAlignment) || !PowerOfTwo(h->fileAlignment) ||
      h->fileAlignment > h->sectionAlignment)
    return Fail(error, "bad alignment: sections " + Hex(h->sectionAlignment) + ", file " +
                           Hex(h->fileAlignment));
  if (h->imageSize == 0 || h->imageSize > kMaxImageSize)
    return Fail(error, "implausible image size " + Hex(h->imageSize));

  const uint64_t tableOffset = optionalOffset + optionalSize;
  const uint64_t tableSize = uint64_t{sectionCount} * kSectionHeaderSize;
  if (!Within(tableOffset, tableSize, fileSize))
    return Fail(error, "file ends inside the section table");
  // LoadDll copies headersSize bytes from the file to the start of the image, so the value has to
  // fit both, and it has to cover the section table.
  if (h->headersSize < tableOffset + tableSize || h->headersSize > fileSize ||
      h->headersSize > h->imageSize)
    return Fail(error, "bad size of headers " + Hex(h->headersSize));

  uint64_t previousEnd = h->headersSize;
  for (uint32_t i = 0; i < sectionCount; ++i) {
    const uint8_t* s = bytes + tableOffset + uint64_t{i} * kSectionHeaderSize;
    SectionHeader section;
    // An 8-byte name fills its field and has no terminator, hence the bounded length.
    section.name.assign(reinterpret_cast<const char*>(s),
                        strnlen(reinterpret_cast<const char*>(s), 8));
    section.virtualSize = Get32(s + 8);
    section.rva = Get32(s + 12);
    section.rawSize = Get32(s + 16);
    section.rawOffset = Get32(s + 20);
    section.characteristics = Get32(s + 36);
    const std::string which = "section " + std::to_string(i + 1) + " (" + section.name + ")";
    // Sections have to come in ascending order without overlap. If one covers 0x1000 to 0x2800 and
    // the alignment is 0x1000, the next may start at 0x3000 but not at 0x2000.
    if (section.rva % h->sectionAlignment != 0 || section.rva < previousEnd)
      return Fail(error, which + " starts at " + Hex(section.rva) +
                             ", overlapping the headers or the section before it");
    if (!Within(section.rva, section.extent(), h->imageSize))
      return Fail(error, which + " reaches beyond the image size " + Hex(h->imageSize));
    // A section with no raw data, such as zero-initialized storage, may carry any file offset.
    if (section.rawSize != 0 && !Within(section.rawOffset, section.rawSize, fileSize))
      return Fail(error, which + " has raw data outside the file (offset " +
                             Hex(section.rawOffset) + ", size " + Hex(section.rawSize) + ")");
    previousEnd = uint64_t{section.rva} + section.extent();
    h->sections.push_back(std::move(section));
  }

  // Checked here because ApplyRelocations, ReadModuleName and FindExport read words from their
  // directories directly. A directory with both fields zero counts as absent.
  for (int d : {kExportDirectory, kImportDirectory, kRelocDirectory}) {
    const Directory& dir = h->directories[d];
    if ((dir.rva != 0 || dir.size != 0) && !Within(dir.rva, dir.size, h->imageSize))
      return Fail(error, "data directory " + std::to_string(d) + " lies outside the image");
  }
  return true;
}

// The mapped image, addressed by relative virtual address, every access bounds-checked.
struct Image {
  uint8_t* base;
  uint32_t size;
  bool Has(uint64_t rva, uint64_t bytes) const { return Within(rva, bytes, size); }
  // Does no bounds check of its own: the caller must have established that four bytes at rva lie
  // in the image.
  uint32_t Word(uint32_t rva) const { return Get32(base + rva); }
  bool String(uint32_t rva, std::string* text) const {
    if (rva >= size) return false;
    // The search stops at the image end, so a string without a terminator is refused and text
    // keeps its old value.
    const void* end = std::memchr(base + rva, 0, size - rva);
    if (end == nullptr) return false;
    text->assign(reinterpret_cast<const char*>(base + rva), static_cast<const char*>(end));
    return true;
  }
};

// Adds delta to each 32-bit word the relocation blocks list, modulo 2^32. An image built for
// 0x10000000 and mapped at 0xF7000000 has delta 0xE7000000, which turns 0x10001234 into
// 0xF7001234. The pages still have to be writable.
bool ApplyRelocations(const Image& image, const Headers& h, uint32_t delta, std::string* error) {
  const Directory& dir = h.directories[kRelocDirectory];
  if (dir.size == 0 || (h.characteristics & kFileRelocsStripped)) {
    if (delta == 0) return true;
    return Fail(error,
                "no base relocations, and the image cannot stay at its base " + Hex(h.imageBase));
  }
  uint32_t at = 0;
  while (at < dir.size) {
    if (dir.size - at < 8) return Fail(error, "relocation block header cut short");
    const uint32_t page = image.Word(dir.rva + at);
    const uint32_t blockSize = image.Word(dir.rva + at + 4);
    // A size below 8 would not get past the block's own header, and zero would loop forever; the
    // last test keeps the entries inside the directory.
    if (blockSize < 8 || blockSize % 2 != 0 || blockSize > dir.size - at)
      return Fail(error, "bad relocation block at " + Hex(dir.rva + at) + " (size " +
                             std::to_string(blockSize) + ")");
    for (uint32_t e = 8; e < blockSize; e += 2) {
      const uint16_t entry = Get16(image.base + dir.rva + at + e);
      // The top four bits are the type, the low twelve the offset in the page: entry 0x3123 of
      // page 0x1000 is type 3 at 0x1123.
      const uint16_t type = entry >> 12;
      const uint64_t target = uint64_t{page} + (entry & 0xFFF);
      if (type == kRelocAbsolute) continue;
      if (type != kRelocHighLow)
        return Fail(error, "unsupported relocation type " + std::to_string(type) + " at " +
                               Hex(static_cast<uint32_t>(target)));
      if (!image.Has(target, 4))
        return Fail(error, "relocation target " + Hex(static_cast<uint32_t>(target)) +
                               " lies outside the image");
      uint8_t* p = image.base + target;
      const uint32_t moved = Get32(p) + delta;
      std::memcpy(p, &moved, 4);
    }
    at += blockSize;
  }
  return true;
}

// Writes the host's address of each imported function into the slot the DLL calls through. The
// descriptor list ends at an entry whose three fields read here are zero, not at the directory
// size, and one import without a host function fails the whole load.
bool BindImports(const Image& image, const Headers& h, std::span<const HostImport> imports,
                 std::string* error) {
  const Directory& dir = h.directories[kImportDirectory];
  if (dir.rva == 0) return true;
  for (uint32_t d = dir.rva;; d += kImportDescriptorSize) {
    if (!image.Has(d, kImportDescriptorSize))
      return Fail(error, "import directory runs off the image");
    const uint32_t lookup = image.Word(d), nameRva = image.Word(d + 12);
    const uint32_t bound = image.Word(d + 16);
    if (lookup == 0 && nameRva == 0 && bound == 0) return true;
    std::string dll;
    if (!image.String(nameRva, &dll)) return Fail(error, "import names a DLL outside the image");
    // Without a lookup table, the slots themselves hold the names. That works because entry i is
    // read before slot i is overwritten.
    const uint32_t table = lookup != 0 ? lookup : bound;
    for (uint32_t i = 0;; ++i) {
      const uint64_t entryRva = uint64_t{table} + 4 * i, slotRva = uint64_t{bound} + 4 * i;
      if (!image.Has(entryRva, 4) || !image.Has(slotRva, 4))
        return Fail(error, "import table of " + dll + " runs off the image");
      const uint32_t entry = image.Word(static_cast<uint32_t>(entryRva));
      if (entry == 0) break;
      std::string function;
      // The top bit marks an import by ordinal, so 0x80000005 is looked up as #5. Otherwise the
      // entry points to a 2-byte hint with the name behind it.
      if (entry & 0x80000000u) {
        function = "#";
        function += std::to_string(entry & 0xFFFF);
      } else if (!image.Has(entry, 2) || !image.String(entry + 2, &function)) {
        return Fail(error, "import name of " + dll + " lies outside the image");
      }
      // DLL names match without regard to case, as on Windows; function names have to match
      // exactly.
      const auto provided = std::find_if(imports.begin(), imports.end(), [&](const HostImport& p) {
        return strcasecmp(p.dll, dll.c_str()) == 0 && function == p.function;
      });
      if (provided == imports.end())
        return Fail(error,
                    "imports " + dll + "!" + function + ", which this host does not provide");
      std::memcpy(image.base + slotRva, &provided->address, 4);
    }
  }
}

bool ReadModuleName(const Image& image, const Headers& h, std::string* name, std::string* error) {
  const Directory& dir = h.directories[kExportDirectory];
  if (dir.rva == 0 && dir.size == 0) return true;
  if (dir.size < kExportDirectorySize) return Fail(error, "export directory too short");
  if (!image.String(image.Word(dir.rva + 12), name))
    return Fail(error, "module name lies outside the image");
  return true;
}

// Page protections as the section flags ask, when sections start on page boundaries; otherwise
// the whole image stays readable, writable and executable.
bool ProtectSections(const Image& image, const Headers& h,
                     const std::vector<MappedSection>& sections, std::string* error) {
  const uint32_t page = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
  const uint32_t mapped = (image.size + page - 1) / page * page;
  // With a smaller alignment, such as 0x200, two sections can share a page, and protecting one
  // would change the other.
  if (h.sectionAlignment % page != 0)
    return mprotect(image.base, mapped, PROT_READ | PROT_WRITE | PROT_EXEC) == 0 ||
           Fail(error, std::string("mprotect: ") + std::strerror(errno));
  // Read-only comes first, so the headers and any whole pages between sections stay that way; the
  // loop then opens up the pages of the sections.
  if (mprotect(image.base, mapped, PROT_READ) != 0)
    return Fail(error, std::string("mprotect: ") + std::strerror(errno));
  for (const MappedSection& s : sections) {
    if (s.size == 0) continue;
    // With 4096-byte pages, a section at 0x1000 with 0x1234 bytes ends at 0x2234, so its
    // protection runs to 0x3000.
    const uint32_t end =
        std::min<uint64_t>(uint64_t{s.rva} + s.size + page - 1, mapped) / page * page;
    const int flags = PROT_READ | (s.executable ? PROT_EXEC : 0) | (s.writable ? PROT_WRITE : 0);
    if (mprotect(image.base + s.rva, end - s.rva, flags) != 0)
      return Fail(error, std::string("mprotect: ") + std::strerror(errno));
  }
  return true;
}

// DLL code calls these three straight through its import slots, so they have to keep the cdecl
// convention of msvcrt's own functions.
void* HostMemcpy(void* to, const void* from, size_t bytes) {
  return std::memcpy(to, from, bytes);
}
void* HostMemmove(void* to, const void* from, size_t bytes) {
  return std::memmove(to, from, bytes);
}
void* HostMemset(void* to, int value, size_t bytes) {
  return std::memset(to, value, bytes);
}

const HostImport kDefaultImports[] = {
    {"msvcrt.dll", "memcpy", AddressOf(reinterpret_cast<const void*>(&HostMemcpy))},
    {"msvcrt.dll", "memmove", AddressOf(reinterpret_cast<const void*>(&HostMemmove))},
    {"msvcrt.dll", "memset", AddressOf(reinterpret_cast<const void*>(&HostMemset))},
};

}  // namespace

std::span<const HostImport> DefaultImports() {
  return kDefaultImports;
}

LoadedDll::~LoadedDll() {
  if (base == nullptr) return;
  // entryPoint is set once the attach call has succeeded, so a DLL that failed to load is not told
  // to detach. The call has to come before munmap, while its code is still mapped.
  if (entryPoint != 0) {
    const uint32_t args[3] = {AddressOf(base), kDetach, 0};
    GuardedCall(entryPoint, args, {.calleePops = true});
  }
  const uint32_t page = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
  munmap(base, (imageSize + page - 1) / page * page);
}

std::unique_ptr<LoadedDll> LoadDll(std::span<const uint8_t> file,
                                   std::span<const HostImport> imports, std::string* error) {
  Headers h;
  if (!ParseHeaders(file, &h, error)) return nullptr;

  const uint32_t page = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
  const uint32_t mapped = (h.imageSize + page - 1) / page * page;
  // Anonymous memory starts zeroed, which supplies the bytes a section has beyond its raw data.
  // The kernel picks the address, so the image usually has to be relocated.
  void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    *error = std::string("cannot map the image: ") + std::strerror(errno);
    return nullptr;
  }
  // From here the LoadedDll owns the mapping, and each early return below unmaps it through the
  // destructor.
  auto dll = std::make_unique<LoadedDll>();
  dll->base = static_cast<uint8_t*>(memory);
  dll->imageSize = h.imageSize;
  dll->preferredBase = h.imageBase;
  dll->exportRva = h.directories[kExportDirectory].rva;
  dll->exportSize = h.directories[kExportDirectory].size;

  std::memcpy(dll->base, file.data(), h.headersSize);
  for (const SectionHeader& s : h.sections) {
    // Raw data is often padded to the file alignment: 0x1234 bytes in memory stored as 0x1400 copy
    // 0x1234, while 0x3000 in memory with 0x200 stored copy 0x200.
    const uint32_t copied = std::min(s.rawSize, s.extent());
    if (copied != 0) std::memcpy(dll->base + s.rva, file.data() + s.rawOffset, copied);
    dll->sections.push_back({s.name, s.rva, s.extent(), (s.characteristics & kSectionExecute) != 0,
                             (s.characteristics & kSectionWrite) != 0});
  }

  const Image image{dll->base, h.imageSize};
  const uint32_t delta = AddressOf(dll->base) - h.imageBase;
  // Relocating and binding write into the image, so both have to run before ProtectSections takes
  // write access from read-only sections.
  if (!ApplyRelocations(image, h, delta, error) || !BindImports(image, h, imports, error) ||
      !ReadModuleName(image, h, &dll->moduleName, error) ||
      !ProtectSections(image, h, dll->sections, error))
    return nullptr;

  if (h.entryRva != 0) {
    const uint32_t entry = AddressOf(dll->base) + h.entryRva;
    if (!InsideCode(*dll, entry)) {
      *error = "entry point " + Hex(h.entryRva) + " lies outside the image's code";
      return nullptr;
    }
    const uint32_t args[3] = {AddressOf(dll->base), kAttach, 0};
    // The entry point is stdcall and removes its three arguments, 12 bytes, itself; without
    // calleePops a correct DLL would be reported for a wrong esp.
    const CallReport report = GuardedCall(entry, args, {.calleePops = true});
    if (!report.fault.empty()) {
      *error = "entry point broke the calling convention: " + report.fault;
      return nullptr;
    }
    if (report.result == 0) {
      *error = "entry point refused to attach (returned 0)";
      return nullptr;
    }
    dll->entryPoint = entry;
  }
  return dll;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  std::error_code problem;
  const auto status = std::filesystem::status(path, problem);
  if (problem) return Fail(error, "cannot open it: " + problem.message());
  if (!std::filesystem::is_regular_file(status)) return Fail(error, "not a file");
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(error, std::string("cannot open it: ") + std::strerror(errno));
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return Fail(error, "cannot read it");
  return true;
}

bool FindExport(const LoadedDll& dll, const std::string& name, ExportedFunction* found,
                std::string* error) {
  const Image image{dll.base, dll.imageSize};
  // The 40 bytes cover the words read up to offset 36; an absent directory has size 0 and ends
  // here too.
  if (dll.exportSize < kExportDirectorySize) return Fail(error, "the DLL exports nothing");
  const uint32_t dir = dll.exportRva;
  const uint32_t ordinalBase = image.Word(dir + 16);
  const uint32_t functionCount = image.Word(dir + 20), nameCount = image.Word(dir + 24);
  const uint32_t functions = image.Word(dir + 28), names = image.Word(dir + 32);
  const uint32_t ordinals = image.Word(dir + 36);
  // Capped counts and 64-bit products let the loop below read its table entries without further
  // tests.
  if (functionCount > kMaxExports || nameCount > kMaxExports ||
      !image.Has(functions, uint64_t{4} * functionCount) ||
      !image.Has(names, uint64_t{4} * nameCount) || !image.Has(ordinals, uint64_t{2} * nameCount))
    return Fail(error, "export tables lie outside the image");
  for (uint32_t i = 0; i < nameCount; ++i) {
    std::string exported;
    if (!image.String(image.Word(names + 4 * i), &exported))
      return Fail(error, "an export name lies outside the image");
    if (exported != name) continue;
    // The ordinal table holds an index into the function table, without the base. With ordinalBase
    // 1, index 0 is ordinal 1, the one OpenFilter requires.
    const uint16_t index = Get16(image.base + ordinals + 2 * i);
    if (index >= functionCount) return Fail(error, name + " has no entry in the export table");
    const uint32_t rva = image.Word(functions + 4 * index);
    // An address within the export directory itself is the text of a forwarder, not code.
    if (rva >= dll.exportRva && rva - dll.exportRva < dll.exportSize)
      return Fail(error, name + " is forwarded to another DLL");
    found->address = AddressOf(dll.base) + rva;
    found->ordinal = ordinalBase + index;
    if (!InsideCode(dll, found->address))
      return Fail(error, name + " at " + Hex(rva) + " lies outside the image's code");
    return true;
  }
  return Fail(error, "the DLL does not export " + name);
}

bool InsideImage(const LoadedDll& dll, uint32_t address, uint32_t bytes) {
  // The first test refuses null and keeps the subtraction from wrapping for addresses below the
  // image.
  return address >= AddressOf(dll.base) &&
         Within(address - AddressOf(dll.base), bytes, dll.imageSize);
}

bool InsideCode(const LoadedDll& dll, uint32_t address) {
  if (!InsideImage(dll, address, 1)) return false;
  const uint32_t rva = address - AddressOf(dll.base);
  return std::any_of(dll.sections.begin(), dll.sections.end(), [rva](const MappedSection& s) {
    // Sections count up to their size in memory, not to the page end, and the headers belong to no
    // section, so an address there is refused.
    return s.executable && rva >= s.rva && rva - s.rva < s.size;
  });
}

bool ImageString(const LoadedDll& dll, uint32_t address, std::string* text) {
  if (!InsideImage(dll, address, 1)) return false;
  return Image{dll.base, dll.imageSize}.String(address - AddressOf(dll.base), text);
}

}  // namespace rerezez::host
