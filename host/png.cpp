#include "host/png.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace rerezez::host {
namespace {

constexpr size_t kStoredBlock = 65535;  // the most bytes one stored deflate block holds

std::array<uint32_t, 256> CrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

uint32_t Crc32(const std::string& bytes, size_t from) {
  static const std::array<uint32_t, 256> table = CrcTable();
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = from; i < bytes.size(); ++i)
    c = table[(c ^ static_cast<uint8_t>(bytes[i])) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void PutBigEndian(std::string* out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<char>(value >> shift));
}

// A chunk: its length, type and data, and the CRC of type and data.
void PutChunk(std::string* out, const char* type, const std::string& data) {
  PutBigEndian(out, static_cast<uint32_t>(data.size()));
  const size_t typeAt = out->size();
  out->append(type, 4);
  out->append(data);
  PutBigEndian(out, Crc32(*out, typeAt));
}

}  // namespace

std::string GreyPng(const std::vector<uint8_t>& pixels, int32_t width, int32_t height) {
  // Each row after filter type 0 (none).
  std::string rows;
  for (int32_t y = 0; y < height; ++y) {
    rows.push_back('\0');
    const auto row = pixels.begin() + static_cast<std::ptrdiff_t>(y) * width;
    rows.append(row, row + width);
  }
  // A zlib stream of stored blocks, then the Adler-32 of the rows.
  std::string zlib = {'\x78', '\x01'};
  size_t at = 0;
  do {
    const size_t n = std::min(kStoredBlock, rows.size() - at);
    zlib.push_back(at + n == rows.size() ? '\1' : '\0');  // the last block, stored
    for (const uint32_t half : {static_cast<uint32_t>(n), static_cast<uint32_t>(~n & 0xFFFF)}) {
      zlib.push_back(static_cast<char>(half & 0xFF));
      zlib.push_back(static_cast<char>(half >> 8 & 0xFF));
    }
    zlib.append(rows, at, n);
    at += n;
  } while (at < rows.size());
  uint32_t a = 1, b = 0;
  for (const char c : rows) {
    a = (a + static_cast<uint8_t>(c)) % 65521;
    b = (b + a) % 65521;
  }
  PutBigEndian(&zlib, b << 16 | a);

  std::string header;
  PutBigEndian(&header, static_cast<uint32_t>(width));
  PutBigEndian(&header, static_cast<uint32_t>(height));
  header +=
      {'\x08', '\0', '\0', '\0', '\0'};  // 8 bits, grey, deflate, filter method 0, progressive
  std::string png = "\x89PNG\r\n\x1a\n";
  PutChunk(&png, "IHDR", header);
  PutChunk(&png, "IDAT", zlib);
  PutChunk(&png, "IEND", "");
  return png;
}

}  // namespace rerezez::host
