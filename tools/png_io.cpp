/*
 * Decodes a PNG held in memory into a PngPicture and encodes one back into a byte vector, through
 * libpng. Reading goes in two stages: ReadHeader sets up the conversions and collects the header,
 * ReadPng checks size and layout and allocates the pixels, and ReadRows then decodes into them.
 * Writing hands the picture to WriteAll in one stage. Each call has its own PngState, which the
 * callbacks use for the data position or the target vector and for the error text that ends up in
 * the returned message.
 */
#include "tools/png_io.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

namespace rerezez::tool {
namespace {

// libpng reports errors by a long jump back to a setjmp. Every function below that sets one
// holds no object with a destructor and calls only libpng between the setjmp and its return,
// so a jump skips nothing; the C++ parts (allocation, copies) run outside them.
struct PngState {
  // One state serves either a read or a write. libpng keeps its address for the callbacks, so it
  // must not move while png exists. ReadPng and WritePng free png and info; data and file belong
  // to the caller.
  png_structp png = nullptr;
  png_infop info = nullptr;
  // A fixed array, so that recording an error, even one about memory, allocates nothing. Longer
  // messages are cut to 199 characters.
  char message[200] = "";
  // Reading
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t at = 0;
  // Writing
  std::vector<uint8_t>* file = nullptr;
};

// libpng does not allow its error handler to return. The text is copied first, because after the
// jump the message's storage may be gone; the jump then makes the active setjmp return 1 and its
// function return false.
void OnError(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", message);
  png_longjmp(png, 1);
}

// Drops warnings, which libpng would otherwise print to standard error.
void OnWarning(png_structp, png_const_charp) {}

void ReadBytes(png_structp png, png_bytep out, size_t count) {
  auto* state = static_cast<PngState*>(png_get_io_ptr(png));
  // Since at never exceeds size, the subtraction cannot wrap, whereas at + count could. With size
  // 100 and at 90, a request for 20 exceeds the 10 left and fails; png_error does not return, so
  // nothing is copied.
  if (count > state->size - state->at) png_error(png, "the file is truncated");
  std::memcpy(out, state->data + state->at, count);
  state->at += count;
}

void WriteBytes(png_structp png, png_bytep bytes, size_t count) {
  auto* state = static_cast<PngState*>(png_get_io_ptr(png));
  bool stored = true;
  try {
    state->file->insert(state->file->end(), bytes, bytes + count);
  } catch (const std::bad_alloc&) {
    stored = false;  // no exception may cross libpng's frames
  }
  // Raised only after the catch block has ended, because a long jump out of a handler would skip
  // the exception's cleanup.
  if (!stored) png_error(png, "out of memory");
}

// The vector needs no flushing, but a null callback would make libpng use its default one, which
// takes the io pointer for a FILE.
void Flush(png_structp) {}

// What the header and the chunks before the picture data say, after the expansions.
struct PngHeader {
  png_uint_32 width = 0, height = 0;
  int depth = 0, channels = 0;
  png_fixed_point gamma = 0;
  png_fixed_point chrm[8] = {};
  int srgbIntent = 0;
  // Points into memory that the info struct owns, as does iccProfile: both die with
  // png_destroy_read_struct, so ReadPng copies them before that.
  png_charp iccName = nullptr;
  png_bytep iccProfile = nullptr;
  png_uint_32 iccLength = 0;
  png_uint_32 physX = 0, physY = 0;
  int physUnit = 0;
  png_uint_32 valid = 0;  // PNG_INFO_ flags of the chunks found
};

bool ReadHeader(PngState* s, PngHeader* h) {
  // The jump target is valid only while this function runs, which is why ReadRows and WriteAll
  // each set their own.
  if (setjmp(png_jmpbuf(s->png))) return false;
  png_set_read_fn(s->png, s, ReadBytes);
  png_read_info(s->png, s->info);
  const int colourType = png_get_color_type(s->png, s->info);
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(s->png);
  // A transparent colour or palette entries become an alpha channel, which is kept as it is: a
  // filtered sample would no longer match the colour the chunk names.
  if (png_get_valid(s->png, s->info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(s->png);
  // Together with the palette expansion this lifts 1, 2 and 4 bit samples to 8, leaving only
  // depths 8 and 16.
  if (colourType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(s->png, s->info) < 8)
    png_set_expand_gray_1_2_4_to_8(s->png);
  // PNG stores 16-bit samples high byte first; this puts the low byte first in memory, and
  // WriteAll swaps them back.
  if (png_get_bit_depth(s->png, s->info) == 16) png_set_swap(s->png);
  png_set_interlace_handling(s->png);
  // Makes the getters below report the layout after conversion, so it must follow the settings
  // above. A 4-bit palette picture with transparency now reads as depth 8 with 4 channels.
  png_read_update_info(s->png, s->info);
  h->width = png_get_image_width(s->png, s->info);
  h->height = png_get_image_height(s->png, s->info);
  h->depth = png_get_bit_depth(s->png, s->info);
  h->channels = png_get_channels(s->png, s->info);
  h->valid =
      png_get_valid(s->png, s->info,
                    PNG_INFO_gAMA | PNG_INFO_cHRM | PNG_INFO_sRGB | PNG_INFO_iCCP | PNG_INFO_pHYs);
  // The fixed-point calls carry integers, so gamma and chromaticities are written back without
  // floating-point rounding.
  if (h->valid & PNG_INFO_gAMA) png_get_gAMA_fixed(s->png, s->info, &h->gamma);
  if (h->valid & PNG_INFO_cHRM)
    png_get_cHRM_fixed(s->png, s->info, &h->chrm[0], &h->chrm[1], &h->chrm[2], &h->chrm[3],
                       &h->chrm[4], &h->chrm[5], &h->chrm[6], &h->chrm[7]);
  if (h->valid & PNG_INFO_sRGB) png_get_sRGB(s->png, s->info, &h->srgbIntent);
  if (h->valid & PNG_INFO_iCCP) {
    int compression = 0;
    png_get_iCCP(s->png, s->info, &h->iccName, &compression, &h->iccProfile, &h->iccLength);
  }
  if (h->valid & PNG_INFO_pHYs) png_get_pHYs(s->png, s->info, &h->physX, &h->physY, &h->physUnit);
  return true;
}

bool ReadRows(PngState* s, png_bytepp rows) {
  if (setjmp(png_jmpbuf(s->png))) return false;
  png_read_image(s->png, rows);
  // Reading on to the end chunk also catches a file cut off after its pixels. With a null info
  // struct, chunks behind the pixels are not kept.
  png_read_end(s->png, nullptr);
  return true;
}

bool WriteAll(PngState* s, const PngPicture& p, png_bytepp rows) {
  if (setjmp(png_jmpbuf(s->png))) return false;
  // Indexed by channels - 1, so channels must be 1 to 4: 1 is grey, 2 grey with alpha, 3 RGB, 4
  // RGB with alpha.
  static const int kColourTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA,
                                     PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA};
  png_set_write_fn(s->png, s, WriteBytes, Flush);
  png_set_IHDR(s->png, s->info, static_cast<png_uint_32>(p.format.width),
               static_cast<png_uint_32>(p.format.height), p.format.depth,
               kColourTypes[p.channels - 1], PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (p.hasGamma) png_set_gAMA_fixed(s->png, s->info, static_cast<png_fixed_point>(p.gamma));
  if (p.hasChromaticities) {
    const uint32_t* c = p.chromaticities;
    png_set_cHRM_fixed(s->png, s->info, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
  }
  if (p.hasSrgb) png_set_sRGB(s->png, s->info, p.srgbIntent);
  if (!p.iccProfile.empty())
    png_set_iCCP(s->png, s->info, p.iccName.c_str(), PNG_COMPRESSION_TYPE_BASE, p.iccProfile.data(),
                 static_cast<png_uint_32>(p.iccProfile.size()));
  if (p.hasPhys) png_set_pHYs(s->png, s->info, p.physX, p.physY, p.physUnit);
  // Writes out the chunks set so far, ahead of the pixels, so colour and resolution data must be
  // set before it. The byte swap concerns only the rows and follows it.
  png_write_info(s->png, s->info);
  if (p.format.depth == 16) png_set_swap(s->png);
  png_write_image(s->png, rows);
  png_write_end(s->png, nullptr);
  return true;
}

// The pointers lead into p.pixels, so that vector must not be resized while they are in use.
// libpng wants non-const rows even for writing, hence the cast; when reading, it fills the picture
// through them.
std::vector<png_bytep> RowPointers(const PngPicture& p) {
  std::vector<png_bytep> rows(static_cast<size_t>(p.format.height));
  for (size_t y = 0; y < rows.size(); ++y)
    rows[y] = const_cast<png_bytep>(p.pixels.data()) + y * p.format.planes[0].rowBytes;
  return rows;
}

}  // namespace

bool LooksLikePng(const uint8_t* data, size_t size) {
  // The length is tested first, so that png_sig_cmp never looks past the end of a shorter input.
  return size >= 8 && png_sig_cmp(data, 0, 8) == 0;
}

PngPicture NewPngPicture(int32_t width, int32_t height, int32_t depth, int32_t channels) {
  PngPicture p;
  p.channels = channels;
  p.format = InterleavedFormat(width, height, depth, channels);
  p.pixels.assign(p.format.frameBytes, 0);
  return p;
}

// The picture is replaced only once the header is accepted. If the rows then fail, it stays partly
// decoded, so use it only when the result is "".
std::string ReadPng(const uint8_t* data, size_t size, PngPicture* picture) {
  if (!LooksLikePng(data, size)) return "not a PNG picture (no PNG signature)";
  PngState s;
  s.data = data;
  s.size = size;
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, OnError, OnWarning);
  if (s.png) s.info = png_create_info_struct(s.png);
  // Covers both failures, as info also stays null when png could not be created; the destroy call
  // accepts a null png.
  if (!s.info) {
    png_destroy_read_struct(&s.png, nullptr, nullptr);
    return "out of memory";
  }
  std::string error;
  PngHeader h;
  if (!ReadHeader(&s, &h)) {
    error = std::string("bad PNG: ") + s.message;
  } else if (!SizeIsSane(h.width, h.height)) {
    error = "picture size " + std::to_string(h.width) + "x" + std::to_string(h.height) +
            " is too large (at most " + std::to_string(kMaxSide) + " on a side and " +
            std::to_string(kMaxPixels) + " pixels)";
  } else if ((h.depth != 8 && h.depth != 16) || h.channels < 1 || h.channels > 4) {
    error = "unsupported PNG layout: " + std::to_string(h.channels) + " channels of " +
            std::to_string(h.depth) + " bits";
  } else {
    *picture = NewPngPicture(static_cast<int32_t>(h.width), static_cast<int32_t>(h.height), h.depth,
                             h.channels);
    picture->hasGamma = h.valid & PNG_INFO_gAMA;
    picture->gamma = static_cast<uint32_t>(h.gamma);
    picture->hasChromaticities = h.valid & PNG_INFO_cHRM;
    for (int i = 0; i < 8; ++i) picture->chromaticities[i] = static_cast<uint32_t>(h.chrm[i]);
    picture->hasSrgb = h.valid & PNG_INFO_sRGB;
    picture->srgbIntent = h.srgbIntent;
    if ((h.valid & PNG_INFO_iCCP) && h.iccProfile && h.iccLength > 0) {
      picture->iccName = h.iccName ? h.iccName : "ICC profile";
      picture->iccProfile.assign(h.iccProfile, h.iccProfile + h.iccLength);
    }
    picture->hasPhys = h.valid & PNG_INFO_pHYs;
    picture->physX = h.physX;
    picture->physY = h.physY;
    picture->physUnit = h.physUnit;
    std::vector<png_bytep> rows = RowPointers(*picture);
    if (!ReadRows(&s, rows.data())) error = std::string("bad PNG: ") + s.message;
  }
  // Reached after success and after each error above; it must stay behind the profile copy, whose
  // source it frees.
  png_destroy_read_struct(&s.png, &s.info, nullptr);
  return error;
}

std::string WritePng(const PngPicture& picture, std::vector<uint8_t>* file) {
  PngState s;
  s.file = file;
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s, OnError, OnWarning);
  if (s.png) s.info = png_create_info_struct(s.png);
  if (!s.info) {
    png_destroy_write_struct(&s.png, nullptr);
    return "out of memory";
  }
  // Earlier contents go, so FilterPng can pass the vector it read the input from: the picture
  // holds its own copy. After a failed encoding the vector may hold part of a file.
  file->clear();
  std::vector<png_bytep> rows = RowPointers(picture);
  std::string error;
  if (!WriteAll(&s, picture, rows.data())) error = std::string("PNG encoding failed: ") + s.message;
  png_destroy_write_struct(&s.png, &s.info);
  return error;
}

}  // namespace rerezez::tool
