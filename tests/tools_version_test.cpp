// What --version says about the processor, from the system's description of it.
#include <gtest/gtest.h>

#include <string>

#include "tools/version.h"

namespace rerezez::tool {
namespace {

TEST(ToolVersion, TheProcessorIsNamedByVendorFamilyAndModel) {
  struct Case {
    const char* cpuinfo;
    const char* identity;
  };
  // The first row describes two processors, and only the first may be named. It also has both
  // "model" and "model name", which must not be confused. Fields that are missing are left out of
  // the text, as in the second row. With neither a vendor nor an implementer, a model name alone
  // is not enough.
  const Case cases[] = {
      {"processor\t: 0\nvendor_id\t: AuthenticAMD\ncpu family\t: 26\nmodel\t\t: 2\n"
       "model name\t: AMD EPYC\nstepping\t: 1\nflags\t\t: fpu sse2\n\n"
       "processor\t: 1\nvendor_id\t: GenuineIntel\ncpu family\t: 6\n",
       "AuthenticAMD family 26 model 2 stepping 1 (AMD EPYC)"},
      {"processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 167\n",
       "GenuineIntel family 6 model 167"},
      {"processor\t: 0\nBogoMIPS\t: 48.00\nFeatures\t: fp asimd\nCPU implementer\t: 0x41\n"
       "CPU architecture: 8\nCPU variant\t: 0x4\nCPU part\t: 0xd0b\nCPU revision\t: 1\n",
       "implementer 0x41 part 0xd0b variant 0x4 revision 1"},
      {"", "not named by the system"},
      {"processor : 0\nmodel name : something\n", "not named by the system"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProcessorIdentity(c.cpuinfo), c.identity);
}

TEST(ToolVersion, TheTextNamesVersionBuildCodeCacheAndProcessor) {
  const std::string text =
      VersionText("code: SSE2, …\nlast-level cache: 32 MiB\n",
                  "vendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 167\n");
  // Searching backwards from position 0 can match only at the very start.
  EXPECT_EQ(text.rfind("rerezez 1.", 0), 0u) << text;
  // The version after the space is three characters long, as in "1.0", so the newline stands four
  // places after the space.
  EXPECT_EQ(text.find('\n'), text.find(' ') + 4) << "the first line is the version alone";
  // The leading newlines require each fact to start a line, and the second also requires the build
  // to follow the processor directly.
  for (const char* fact : {"\ncode: SSE2, …\nlast-level cache: 32 MiB\n",
                           "\nprocessor: GenuineIntel family 6 model 167\nbuild: ", "bug report"})
    EXPECT_NE(text.find(fact), std::string::npos) << fact << " in " << text;
#if defined(__x86_64__)
  EXPECT_NE(text.find("\nbuild: amd64\n"), std::string::npos) << text;
#elif defined(__i386__)
  EXPECT_NE(text.find("\nbuild: i386\n"), std::string::npos) << text;
#elif defined(__aarch64__)
  EXPECT_NE(text.find("\nbuild: arm64\n"), std::string::npos) << text;
#endif
}

}  // namespace
}  // namespace rerezez::tool
