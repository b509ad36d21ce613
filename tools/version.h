// What `rerezez --version` prints: the version on a line of its own, the code the kernels run and
// why, the cache size the plans go by, the processor and the build's architecture: what a bug
// report needs.
#pragma once

#include <string>

namespace rerezez::tool {

// The processor as the first entry of /proc/cpuinfo names it: "AuthenticAMD family 26 model 2
// stepping 1 (AMD EPYC)" on x86, "implementer 0x41 part 0xd0b variant 0x4 revision 1" on arm64;
// "not named by the system" where it names none of these.
std::string ProcessorIdentity(const std::string& cpuinfo);

// The whole text, from the kernels' description of their code and cache (DescribeRows) and the
// system's /proc/cpuinfo.
std::string VersionText(const std::string& code, const std::string& cpuinfo);

}  // namespace rerezez::tool
