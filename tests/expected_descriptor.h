// The descriptor the editor must find, word by word, shared by the tests of the plug-in
// in-process, of the shipped DLL through our loader and through the Windows loader, and of the
// host stand-in's listing.
#pragma once

#include <cstdint>

namespace rerezez::testing {

inline constexpr int kExpectedDescriptorWords = 35;
inline constexpr uint32_t kExpectedFlags = 0x40000;
// Words the plug-in leaves 0 (17 and 18 are where the editor's instance keeps its value pointers).
inline constexpr int kExpectedZeroWords[] = {1,  2,  13, 14, 15, 16, 17, 18, 19, 20, 22, 23,
                                             24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34};
inline constexpr const char* kExpectedName = "Ridizozu";
inline constexpr const char* kExpectedInformation = "rerezez by Dezurer, ver1.2";

struct ExpectedTrack {
  const char* label;  // Shift-JIS bytes as the DLL holds them
  const char* utf8;   // the same label as the editor shows it
  int32_t minimum, maximum, defaultValue;
};
inline constexpr ExpectedTrack kExpectedTracks[] = {
    {"tap", "tap", 0, 6, 0},
    {"\x8F\xE3", "上", 0, 64, 0},  // two bytes and NUL, not UTF-8
    {"\x89\xBA", "下", 0, 64, 0},
};

struct ExpectedCheck {
  const char* label;
  int32_t defaultValue;
};
inline constexpr ExpectedCheck kExpectedChecks[] = {{"MMX", 1}};

}  // namespace rerezez::testing
