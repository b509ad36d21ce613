// The editor's side of the filter plug-in interface: opening a filter DLL, reading its
// descriptor as the editor lists it, and the records the editor hands to the frame callback.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/guarded_call.h"
#include "host/pe_image.h"
#include "host/records.h"

namespace rerezez::host {

// The descriptor is 35 words; these are the ones the editor reads.
constexpr int kDescriptorWords = 35;
enum DescriptorWord : int {
  kFlags = 0,
  kName = 3,
  kTrackCount = 4,
  kTrackNames = 5,
  kTrackDefaults = 6,
  kTrackMinima = 7,
  kTrackMaxima = 8,
  kCheckCount = 9,
  kCheckNames = 10,
  kCheckDefaults = 11,
  kFrameCallback = 12,
  kInformation = 21,
};

struct TrackControl {
  std::string label;  // Shift-JIS bytes as the DLL holds them
  int32_t minimum, maximum, defaultValue;
};

struct CheckControl {
  std::string label;
  int32_t defaultValue;
};

struct FilterDescription {
  uint32_t address = 0;
  std::array<uint32_t, kDescriptorWords> words = {};
  std::string name, information;
  std::vector<TrackControl> tracks;
  std::vector<CheckControl> checks;
  uint32_t frameCallback = 0;
};

struct FilterDll {
  std::unique_ptr<LoadedDll> dll;
  uint32_t getFilterTable = 0;
  FilterDescription description;
};

// Loads a filter DLL, finds GetFilterTable (which must be ordinal 1), calls it and reads the
// descriptor, following each pointer only after checking that it points into the image.
bool OpenFilter(std::span<const uint8_t> file, FilterDll* filter, std::string* error);
bool OpenFilterFile(const std::string& path, FilterDll* filter, std::string* error);

// Calls the frame callback as the editor does: cdecl, (FilterInstance*, FrameInfo*).
CallReport CallFrameCallback(const FilterDll& filter, FrameCall* call,
                             const CallConditions& conditions = {});

// Shift-JIS (code page 932) bytes as UTF-8; bytes that do not decode are shown as <XX>.
std::string DecodeCp932(std::string_view bytes);

}  // namespace rerezez::host
