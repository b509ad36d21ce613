// Drives a frei0r effect through its exported functions, as a host does, over a fixed table of
// frames: every tap, packed arithmetic on and off, bands, sizes of odd widths and heights, and one
// picture large enough to be streamed. The one source builds twice: natively, where it loads
// rerezez.so and writes what the effect gives, and for 64-bit Windows, where it loads rerezez.dll
// with LoadLibrary (under Wine in the tests) and compares every record with that file.
//
//   frei0r_frames write EFFECT FILE    (the Linux effect's records)
//   frei0r_frames check EFFECT FILE    (prints each record that differs, and N passed, N failed)
//
// A record is a header line and its bytes: the plug-in and parameter information as text, and per
// frame the settings, the values read back and the filtered frame, byte for byte (for the large
// picture, a 64-bit FNV-1a hash of each line, which names the first line that differs).
#include <cinttypes>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/frei0r_effect.h"

namespace {

using rerezez::testing::Effect;
using rerezez::testing::LoadEffect;

struct Record {
  std::string header;
  std::vector<uint8_t> bytes;
  // How the bytes of a frame are laid (known to the side that made the record, not stored).
  uint32_t lineBytes = 0;  // 0: not a frame
  bool hashed = false;     // a hash per line
};

std::string Format(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
std::string Format(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// A double as its bits: the two C libraries need not print numbers alike.
std::string Bits(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return Format("%016" PRIx64, bits);
}

Record Information(const Effect& e) {
  f0r_plugin_info_t info{};
  e.pluginInfo(&info);
  std::string text =
      Format("%s|%s|%d|%d|%d|%d|%d|%d|%s\n", info.name, info.author, info.plugin_type,
             info.color_model, info.frei0r_version, info.major_version, info.minor_version,
             info.num_params, info.explanation);
  for (int i = 0; i < info.num_params; ++i) {
    f0r_param_info_t param{};
    e.paramInfo(&param, i);
    text += Format("%s|%d|%s\n", param.name, param.type, param.explanation);
  }
  // The defaults a new instance reports.
  const f0r_instance_t instance = e.construct(16, 16);
  for (int i = 0; i < info.num_params && instance != nullptr; ++i) {
    double value = -1;
    e.get(instance, &value, i);
    text += "default " + Bits(value) + "\n";
  }
  if (instance != nullptr) e.destruct(instance);
  return {"information", std::vector<uint8_t>(text.begin(), text.end())};
}

struct Size {
  uint32_t width, height;
};

// Odd widths and heights around the vector widths and the filters' reach; the last, of 8.9 MB in
// the plug-in's samples, is streamed on every processor.
constexpr Size kSizes[] = {{1, 1}, {2, 3}, {7, 5}, {33, 17}, {97, 61}, {321, 243}, {1367, 1081}};
constexpr uint64_t kWholeFrameBytes = 1 << 20;  // larger frames are hashed line by line

uint64_t Fnv1a(const uint8_t* bytes, size_t count) {
  uint64_t hash = 0xcbf29ce484222325u;
  for (size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3u;
  return hash;
}

Record FrameRecord(std::string header, const std::vector<uint32_t>& frame, Size size) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(frame.data());
  const uint32_t lineBytes = size.width * 4;
  if (uint64_t{lineBytes} * size.height <= kWholeFrameBytes)
    return {header, std::vector<uint8_t>(bytes, bytes + size_t{lineBytes} * size.height),
            lineBytes};
  std::vector<uint8_t> hashes(size.height * sizeof(uint64_t));
  for (uint32_t y = 0; y < size.height; ++y) {
    const uint64_t hash = Fnv1a(bytes + size_t{y} * lineBytes, lineBytes);
    std::memcpy(&hashes[y * sizeof hash], &hash, sizeof hash);
  }
  return {header, hashes, sizeof(uint64_t), true};
}

// Every frame of the table, one record each, handed to `take` as it is made.
template <typename Take>
void Frames(const Effect& e, Take take) {
  for (size_t s = 0; s < std::size(kSizes); ++s) {
    const Size size = kSizes[s];
    std::mt19937 random(static_cast<uint32_t>(s + 1));
    std::vector<uint32_t> in(size_t{size.width} * size.height);
    for (uint32_t& pixel : in) pixel = static_cast<uint32_t>(random());
    const f0r_instance_t instance = e.construct(size.width, size.height);
    if (instance == nullptr) {
      take(Record{Format("%ux%u refused", size.width, size.height), {}});
      continue;
    }
    for (int tap = 0; tap <= 6; ++tap) {
      for (int mmx = 1; mmx >= 0; --mmx) {
        // Bands in every other case: none, or a few lines up to beyond small pictures.
        const bool bands = (tap + mmx + s) % 2 == 1;
        double values[4] = {tap / 6.0, bands ? tap * 5 / 64.0 : 0.0,
                            bands ? (6 - tap) * 3 / 64.0 : 0.0, mmx ? 1.0 : 0.0};
        for (int p = 0; p < 4; ++p) e.set(instance, &values[p], p);
        std::string header =
            Format("%ux%u tap %d mmx %d top %d/64 bottom %d/64 read back", size.width, size.height,
                   tap, mmx, bands ? tap * 5 : 0, bands ? (6 - tap) * 3 : 0);
        for (int p = 0; p < 4; ++p) {
          double value = -1;
          e.get(instance, &value, p);
          header += ' ';  // appended apart: GCC 12 warns wrongly on " " + string
          header += Bits(value);
        }
        std::vector<uint32_t> out(in.size(), 0xdeadbeefu);
        e.update(instance, 0.04 * tap, in.data(), out.data());
        take(FrameRecord(header, out, size));
      }
    }
    e.destruct(instance);
  }
}

bool Write(FILE* file, const Record& r) {
  return std::fprintf(file, "%s\n%zu\n", r.header.c_str(), r.bytes.size()) > 0 &&
         std::fwrite(r.bytes.data(), 1, r.bytes.size(), file) == r.bytes.size();
}

bool Read(FILE* file, Record* r) {
  char line[1024];
  size_t count = 0;
  if (std::fgets(line, sizeof line, file) == nullptr) return false;
  r->header.assign(line, std::strcspn(line, "\n"));
  if (std::fscanf(file, "%zu", &count) != 1 || std::fgetc(file) != '\n') return false;
  r->bytes.resize(count);
  return std::fread(r->bytes.data(), 1, count, file) == count;
}

// Where two records first differ, in words a reader can act on.
std::string Difference(const Record& want, const Record& got) {
  if (want.header != got.header)
    return "expected \"" + want.header + "\", got \"" + got.header + "\"";
  if (want.bytes.size() != got.bytes.size())
    return Format("%zu bytes, expected %zu", got.bytes.size(), want.bytes.size());
  for (size_t i = 0; i < want.bytes.size(); ++i) {
    if (want.bytes[i] == got.bytes[i]) continue;
    if (got.hashed) return Format("line %zu differs first", i / got.lineBytes);
    if (got.lineBytes == 0) return Format("byte %zu differs first", i);
    return Format("line %zu, pixel %zu, byte %zu (of R, G, B, A) is %u, expected %u",
                  i / got.lineBytes, i % got.lineBytes / 4, i % 4, got.bytes[i], want.bytes[i]);
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[1], "write") != 0 && std::strcmp(argv[1], "check") != 0)) {
    std::fprintf(stderr, "usage: frei0r_frames write|check EFFECT FILE\n");
    return 2;
  }
  const bool writing = std::strcmp(argv[1], "write") == 0;
  Effect e;
  if (!LoadEffect(argv[2], &e) || e.init() != 1) return 1;
  FILE* file = std::fopen(argv[3], writing ? "wb" : "rb");
  if (file == nullptr) {
    std::perror(argv[3]);
    return 1;
  }
  int passed = 0, failed = 0;
  auto take = [&](const Record& got) {
    if (writing) {
      if (!Write(file, got)) ++failed;
      return;
    }
    Record want;
    const std::string difference =
        Read(file, &want) ? Difference(want, got) : "missing from " + std::string(argv[3]);
    if (difference.empty()) {
      ++passed;
    } else {
      ++failed;
      std::printf("%s: %s\n", got.header.c_str(), difference.c_str());
    }
  };
  take(Information(e));
  Frames(e, take);
  e.deinit();
  if (!writing && std::fgetc(file) != EOF) {
    ++failed;
    std::printf("%s holds records beyond the table\n", argv[3]);
  }
  if (std::fclose(file) != 0) ++failed;
  if (writing)
    std::printf("%s: %s\n", argv[3], failed ? "not written" : "written");
  else
    std::printf("%d passed, %d failed\n", passed, failed);
  return failed ? 1 : 0;
}
