/*
 * Boils the text of /proc/cpuinfo down to one line naming the processor and sets it into the
 * version report. ProcessorIdentity looks up one key at a time through Field, trying the x86 keys
 * first, then the Arm ones, then a fixed phrase. Both texts come in as arguments, so nothing here
 * opens a file or keeps state.
 */
#include "tools/version.h"

#include <string_view>
#include <vector>

#include "product.h"

namespace rerezez::tool {
namespace {

// The build's architecture, as Debian names it.
constexpr const char* kBuild =
#if defined(__x86_64__)
    "amd64";
#elif defined(__i386__)
    "i386";
#elif defined(__aarch64__)
    "arm64";
#else
    "unknown";
#endif

// The value of `key` in the first processor's entry ("" where it has none).
std::string Field(const std::string& cpuinfo, std::string_view key) {
  size_t at = 0;
  while (at < cpuinfo.size()) {
    size_t end = cpuinfo.find('\n', at);
    if (end == std::string::npos) end = cpuinfo.size();
    const std::string_view line(cpuinfo.data() + at, end - at);
    if (line.empty() && at > 0) break;  // the first entry ends with a blank line
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      // Keys are padded before the colon, as in "model\t\t: 2". Trimming that leaves "model", and
      // the whole-name comparison keeps it from matching "model name".
      std::string_view name = line.substr(0, colon);
      while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
      if (name == key) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        return std::string(value);
      }
    }
    at = end + 1;
  }
  return "";
}

}  // namespace

std::string ProcessorIdentity(const std::string& cpuinfo) {
  const std::string vendor = Field(cpuinfo, "vendor_id");
  if (!vendor.empty()) {
    std::string text = vendor;
    for (const char* key : {"cpu family", "model", "stepping"}) {
      const std::string value = Field(cpuinfo, key);
      // Of the three keys only "cpu family" starts with 'c'; it is printed as "family". A key
      // without a value is left out together with its label.
      if (!value.empty()) text += std::string(" ") + (key[0] == 'c' ? "family" : key) + " " + value;
    }
    const std::string name = Field(cpuinfo, "model name");
    return name.empty() ? text : text + " (" + name + ")";
  }
  const std::string implementer = Field(cpuinfo, "CPU implementer");
  if (!implementer.empty()) {
    std::string text = "implementer " + implementer;
    for (const char* key : {"part", "variant", "revision"}) {
      const std::string value = Field(cpuinfo, std::string("CPU ") + key);
      if (!value.empty()) text += std::string(" ") + key + " " + value;
    }
    return text;
  }
  return "not named by the system";
}

std::string VersionText(const std::string& code, const std::string& cpuinfo) {
  // `code` goes in unchanged, so it has to end with its own newline for "processor:" to start a
  // line.
  return std::string("rerezez ") + REREZEZ_VERSION + "\n" + code +
         "processor: " + ProcessorIdentity(cpuinfo) + "\nbuild: " + kBuild +
         "\n"
         "A bug report needs these lines, the command that went wrong and its output.\n";
}

}  // namespace rerezez::tool
