// The command line: what to filter and how, with the editor's own ranges and defaults.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rerezez::tool {

constexpr int kExitBadInput = 1;
constexpr int kExitBadOptions = 2;
constexpr int32_t kMaxThreads = 256;

struct Options {
  int32_t tap = 0;
  int32_t top = 0;
  int32_t bottom = 0;
  bool mmx = true;
  int32_t threads = 0;  // 0: one per processor
  bool quiet = false;
  bool help = false;
  bool version = false;
  bool demo = false;
  std::string input;   // "-" for standard input
  std::string output;  // "-" for standard output; the folder for the demo
};

// The options with the plug-in's defaults.
Options DefaultOptions();

// Reads the arguments after the program name. Returns "" or what is wrong with them.
std::string ParseOptions(const std::vector<std::string>& args, Options* options);

// The --help text.
std::string Usage();

}  // namespace rerezez::tool
