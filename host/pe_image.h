// Loading a 32-bit Windows DLL into this (32-bit x86) process the way Windows would: check the
// file, map its sections, move it to wherever the mapping landed, bind its imports to functions
// the host offers, and run its entry point. Nothing here trusts the file: every header, size and
// address is checked against the file or the image before it is used.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace rerezez::host {

static_assert(sizeof(void*) == 4, "the host loads 32-bit DLLs into its own address space");

// A function that a DLL may import from the host: `dll` is compared without regard to case, as
// Windows does, `function` exactly. `address` follows the caller-cleans convention.
struct HostImport {
  const char* dll;
  const char* function;
  uint32_t address;
};

// The imports this host provides: a few C runtime memory routines.
std::span<const HostImport> DefaultImports();

struct MappedSection {
  std::string name;
  uint32_t rva;
  uint32_t size;  // bytes of the image the section covers
  bool executable;
  bool writable;
};

// A DLL mapped into memory, relocated, bound and attached. Destroying it detaches the DLL (entry
// point with reason 0) and unmaps it.
struct LoadedDll {
  uint8_t* base = nullptr;
  uint32_t imageSize = 0;
  uint32_t preferredBase = 0;
  uint32_t entryPoint = 0;  // absolute address, 0 when the DLL has none
  std::string moduleName;   // as the export directory records it
  std::vector<MappedSection> sections;
  uint32_t exportRva = 0, exportSize = 0;

  LoadedDll() = default;
  LoadedDll(const LoadedDll&) = delete;
  LoadedDll& operator=(const LoadedDll&) = delete;
  ~LoadedDll();
};

// Loads the DLL held in `file`. On failure returns nullptr and a one-line reason in `error`.
std::unique_ptr<LoadedDll> LoadDll(std::span<const uint8_t> file,
                                   std::span<const HostImport> imports, std::string* error);

// Reads a whole regular file; false with a one-line reason (without the path) when it cannot.
bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);

struct ExportedFunction {
  uint32_t address = 0;
  uint32_t ordinal = 0;
};

// Looks up an export by name; false with a reason when it is missing, forwarded or not code.
bool FindExport(const LoadedDll& dll, const std::string& name, ExportedFunction* found,
                std::string* error);

// Whether [address, address + bytes) lies inside the mapped image.
bool InsideImage(const LoadedDll& dll, uint32_t address, uint32_t bytes);
// Whether `address` lies inside one of the image's executable sections.
bool InsideCode(const LoadedDll& dll, uint32_t address);
// The NUL-terminated string at `address` if the whole of it lies inside the image.
bool ImageString(const LoadedDll& dll, uint32_t address, std::string* text);

// Addresses as the DLL sees them: 32-bit numbers.
inline uint32_t AddressOf(const void* p) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}
template <class T>
T* PointerTo(uint32_t address) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(address));
}

}  // namespace rerezez::host
