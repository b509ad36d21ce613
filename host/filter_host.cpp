/*
 * Opens a filter DLL and turns the descriptor it returns into host-owned strings and lists, then
 * calls the DLL's frame callback on request. Bytes pass through LoadDll and FindExport,
 * GetFilterTable runs under GuardedCall, and the address it returns goes to ReadDescription, which
 * checks the range of an address before reading from it. CallFrameCallback relies on the callback
 * address stored there, so OpenFilter has to succeed first and the FilterDll has to stay alive.
 * DecodeCp932 stands apart and turns code page 932 bytes into printable UTF-8.
 */
#include "host/filter_host.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace rerezez::host {
namespace {

constexpr uint32_t kMaxControls = 64;  // more than any filter offers; bounds a broken count

bool Fail(std::string* error, std::string text) {
  *error = std::move(text);
  return false;
}

std::string WordName(int word) {
  std::string name = "descriptor word ";
  return name += std::to_string(word);
}

// The `count` 32-bit values that word `word` of the descriptor points to.
bool ReadArray(const LoadedDll& dll, const FilterDescription& d, int word, uint32_t count,
               std::vector<uint32_t>* values, std::string* error) {
  values->clear();
  // A count of zero passes without a look at the pointer word, so a filter without such controls
  // may leave it null.
  if (count == 0) return true;
  const uint32_t address = d.words[word];
  // ReadDescription has already capped count at 64, so 4 * count is at most 256 and cannot wrap.
  if (!InsideImage(dll, address, 4 * count))
    return Fail(error, WordName(word) + " does not point to " + std::to_string(count) +
                           " words inside the DLL");
  const uint32_t* p = PointerTo<const uint32_t>(address);
  values->assign(p, p + count);
  return true;
}

bool ReadString(const LoadedDll& dll, uint32_t address, const std::string& what, std::string* text,
                std::string* error) {
  if (!ImageString(dll, address, text))
    return Fail(error, what + " does not point to a string inside the DLL");
  return true;
}

bool ReadDescription(const LoadedDll& dll, uint32_t address, FilterDescription* d,
                     std::string* error) {
  if (!InsideImage(dll, address, 4 * kDescriptorWords))
    return Fail(error, "GetFilterTable returned an address outside the DLL");
  d->address = address;
  std::memcpy(d->words.data(), PointerTo<const void>(address), 4 * kDescriptorWords);
  if (!ReadString(dll, d->words[kName], "the filter name", &d->name, error)) return false;
  // The information string is optional: a zero word leaves d->information untouched, while a zero
  // name word is an error.
  if (d->words[kInformation] != 0 &&
      !ReadString(dll, d->words[kInformation], "the information string", &d->information, error))
    return false;

  const uint32_t tracks = d->words[kTrackCount], checks = d->words[kCheckCount];
  if (tracks > kMaxControls || checks > kMaxControls)
    return Fail(error, "implausible control counts (" + std::to_string(tracks) + " track bars, " +
                           std::to_string(checks) + " check boxes)");
  std::vector<uint32_t> names, defaults, minima, maxima;
  if (!ReadArray(dll, *d, kTrackNames, tracks, &names, error) ||
      !ReadArray(dll, *d, kTrackDefaults, tracks, &defaults, error) ||
      !ReadArray(dll, *d, kTrackMinima, tracks, &minima, error) ||
      !ReadArray(dll, *d, kTrackMaxima, tracks, &maxima, error))
    return false;
  d->tracks.clear();
  for (uint32_t i = 0; i < tracks; ++i) {
    // The casts bring back the sign: a stored 0xFFFFFFFF becomes a minimum of -1. The label starts
    // empty and is filled below.
    TrackControl t{{},
                   static_cast<int32_t>(minima[i]),
                   static_cast<int32_t>(maxima[i]),
                   static_cast<int32_t>(defaults[i])};
    if (!ReadString(dll, names[i], "track bar " + std::to_string(i) + "'s label", &t.label, error))
      return false;
    d->tracks.push_back(std::move(t));
  }
  // names and defaults are reused here; ReadArray clears them, so no track bar values carry over.
  if (!ReadArray(dll, *d, kCheckNames, checks, &names, error) ||
      !ReadArray(dll, *d, kCheckDefaults, checks, &defaults, error))
    return false;
  d->checks.clear();
  for (uint32_t i = 0; i < checks; ++i) {
    CheckControl c{{}, static_cast<int32_t>(defaults[i])};
    if (!ReadString(dll, names[i], "check box " + std::to_string(i) + "'s label", &c.label, error))
      return false;
    d->checks.push_back(std::move(c));
  }

  d->frameCallback = d->words[kFrameCallback];
  if (!InsideCode(dll, d->frameCallback))
    return Fail(error, "the frame callback does not point into the DLL's code");
  return true;
}

}  // namespace

bool OpenFilter(std::span<const uint8_t> file, FilterDll* filter, std::string* error) {
  // The DLL goes into filter at once, because the addresses gathered below point into its image;
  // after a later failure it stays there until filter is reused or destroyed.
  filter->dll = LoadDll(file, DefaultImports(), error);
  if (!filter->dll) return false;
  ExportedFunction entry;
  if (!FindExport(*filter->dll, "GetFilterTable", &entry, error)) return false;
  if (entry.ordinal != 1)
    return Fail(error, "GetFilterTable is ordinal " + std::to_string(entry.ordinal) + ", not 1");
  filter->getFilterTable = entry.address;
  // With no arguments, cdecl and stdcall leave esp at the same place, so the default conditions
  // suit either.
  const CallReport report = GuardedCall(entry.address, {});
  if (!report.fault.empty())
    return Fail(error, "GetFilterTable broke the calling convention: " + report.fault);
  return ReadDescription(*filter->dll, report.result, &filter->description, error);
}

bool OpenFilterFile(const std::string& path, FilterDll* filter, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!ReadFile(path, &bytes, error)) return false;
  return OpenFilter(bytes, filter, error);
}

CallReport CallFrameCallback(const FilterDll& filter, FrameCall* call,
                             const CallConditions& conditions) {
  PointAtValues(call);
  const uint32_t args[2] = {AddressOf(call->instance.data()), AddressOf(call->frame.data())};
  return GuardedCall(filter.description.frameCallback, args, conditions);
}

std::string DecodeCp932(std::string_view bytes) {
  std::string text;
  auto hex = [&text](unsigned char byte) {
    char code[8];
    std::snprintf(code, sizeof code, "<%02X>", byte);
    text += code;
  };
  const iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // Without the converter ASCII is still ASCII; the rest is shown as bytes.
    for (const unsigned char c : bytes) c < 0x80 ? void(text += static_cast<char>(c)) : hex(c);
    return text;
  }
  std::string in(bytes);
  char* from = in.data();
  size_t left = in.size();
  // Each pass converts as much as fits into 64 bytes. A full buffer (E2BIG) just starts another
  // pass; on another error the byte at from is shown in hex and skipped. For the bytes 41 81, the
  // first pass appends A, stops at the unfinished pair and appends <81>.
  while (left > 0) {
    char out[64];
    char* to = out;
    size_t room = sizeof out;
    const size_t done = iconv(cd, &from, &left, &to, &room);
    text.append(out, to);
    if (done == static_cast<size_t>(-1) && errno != E2BIG) {
      hex(static_cast<unsigned char>(*from));
      ++from;
      --left;
    }
  }
  iconv_close(cd);
  return text;
}

}  // namespace rerezez::host
