// The shipped rerezez.auf loaded by the Windows loader (here: Wine's) and driven as the editor
// drives it: the export by ordinal and by name, every descriptor word the editor reads, and
// frames through the frame callback compared with the plain kernel rows built into this program.
// Prints each failed check and closes with "N passed, N failed"; exits 1 on any failure.
//
//   windows_loader_test.exe PATH\TO\rerezez.auf
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host/filter_host.h"  // the descriptor's words and the records, as the editor has them
#include "host/guarded_call.h"
#include "kernels/contract.h"
#include "kernels/rows.h"
#include "tests/breaches.h"
#include "tests/expected_descriptor.h"
#include "tests/first_difference.h"
#include "tests/refusals.h"

namespace {

namespace host = rerezez::host;
using host::FrameCall;
using host::MakeFrameCall;
using host::RecordChanges;
using rerezez::testing::FirstDifference;

// ---- Counting and reporting -------------------------------------------------------------------

int passed = 0, failed = 0;
// The pointer does not own its text. CheckFrames and CheckRefusals aim it at a name local to one
// round of their loops, so each round sets it again.
const char* currentCheck = "loading the DLL";  // named when the program crashes

// A check passes when `faults` is empty.
void Report(const std::string& name, const std::string& faults) {
  if (faults.empty()) {
    ++passed;
    return;
  }
  ++failed;
  std::printf("FAILED %s: %s\n", name.c_str(), faults.c_str());
}

// Joins faults with "; " so that one check can list several. An empty fault adds nothing, so the
// result of a comparison can be passed in without testing it first.
void Add(std::string* faults, const std::string& fault) {
  if (fault.empty()) return;
  if (!faults->empty()) *faults += "; ";
  *faults += fault;
}

std::string Hex(uint32_t v) {
  // "0x", eight digits and the NUL take 11 of the 12 bytes.
  char text[12];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(v));
  return text;
}

// Runs when an exception is handled by nobody else, such as a touch of a guard page. It names the
// check under way and prints the tally with the crash as one more failure, so the output still
// closes with the usual line.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* e) {
  std::printf("FAILED %s: exception %s at %s\n%d passed, %d failed\n", currentCheck,
              Hex(e->ExceptionRecord->ExceptionCode).c_str(),
              Hex(reinterpret_cast<uintptr_t>(e->ExceptionRecord->ExceptionAddress)).c_str(),
              passed, failed + 1);
  // TerminateProcess ends the program at once, without running the DLL's detach code or static
  // destructors after a crash. The return below only satisfies the signature.
  TerminateProcess(GetCurrentProcess(), 1);
  return EXCEPTION_EXECUTE_HANDLER;
}

// ---- Calls into the DLL through the host stand-in's trampoline ---------------------------------

using host::CallConditions;
using host::CallReport;
using host::GuardedCall;

// Addresses travel as 32-bit words, in the descriptor as in the call arguments, so this program
// has to be built as 32-bit like the DLL it loads.
uint32_t AddressOf(const void* p) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

// Each breach the trampoline claims to catch, by a callee that commits it.
void CheckTheTrampoline() {
  // This runs first because the later checks rely on the trampoline's fault text: a trampoline
  // that misses a breach would let them pass.
  currentCheck = "the trampoline";
  for (const rerezez::testing::Breach& b : rerezez::testing::Breaches()) {
    const uint32_t args[1] = {0};
    const CallReport report = GuardedCall(b.callee, args);
    // The check looks for the expected fault within the report, so the trampoline may add details.
    // Otherwise the whole report is quoted.
    Report(std::string("the trampoline sees: ") + b.fault,
           report.fault.find(b.fault) == std::string::npos ? "it reports \"" + report.fault + "\""
                                                           : "");
  }
}

// ---- The export and the descriptor ------------------------------------------------------------

// Whether `bytes` bytes at `address` lie in committed memory of `module`, with `access` among
// their page protections (any, when 0).
bool InsideModule(HMODULE module, uint32_t address, uint32_t bytes, DWORD access = 0) {
  // A length of 0 is refused first, because `address + bytes - 1` would then lie before the
  // address.
  if (address == 0 || bytes == 0) return false;
  // Both ends of the range are looked up, so a range that starts in the DLL and runs past its
  // image fails.
  for (const uint32_t at : {address, address + bytes - 1}) {
    MEMORY_BASIC_INFORMATION info;
    // A module handle is the base address of its image, so a page belongs to the DLL when its
    // AllocationBase equals the handle.
    if (VirtualQuery(reinterpret_cast<const void*>(uintptr_t{at}), &info, sizeof info) == 0 ||
        info.AllocationBase != module || info.State != MEM_COMMIT)
      return false;
    if (access != 0 && (info.Protect & access) == 0) return false;
  }
  return true;
}

// Copy-on-write counts as writable, because the loader may map an image's data pages that way
// until something is first written to them.
constexpr DWORD kWritable = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE;
constexpr DWORD kExecutable =
    PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

// The words at `address`; filler and a fault in *faults when they do not lie inside the DLL.
std::vector<uint32_t> WordsAt(HMODULE dll, uint32_t address, int count, std::string* faults) {
  // The range is checked before it is read, so a bad address in the descriptor becomes a reported
  // fault instead of a crash.
  if (!InsideModule(dll, address, 4 * count)) {
    Add(faults, std::to_string(count) + " words at " + Hex(address) + " are not inside the DLL");
    // The filler has the full count, so callers may index the result. They look at the faults
    // before they trust the values.
    return std::vector<uint32_t>(count, 0xDEADBEEF);
  }
  const uint32_t* p = reinterpret_cast<const uint32_t*>(uintptr_t{address});
  return std::vector<uint32_t>(p, p + count);
}

// The bytes at `address` are exactly `expected` and a NUL.
std::string CStringFault(HMODULE dll, uint32_t address, const std::string& expected) {
  // The NUL is part of the comparison, so a longer string that merely begins with the expected
  // text fails.
  const uint32_t bytes = static_cast<uint32_t>(expected.size()) + 1;
  if (!InsideModule(dll, address, bytes)) return "string at " + Hex(address) + " is outside";
  if (std::memcmp(reinterpret_cast<const char*>(uintptr_t{address}), expected.c_str(), bytes))
    return "string at " + Hex(address) + " is not \"" + expected + "\" and NUL";
  return "";
}

std::string ArrayFault(HMODULE dll, uint32_t address, const std::vector<int32_t>& expected) {
  std::string faults;
  const std::vector<uint32_t> words =
      WordsAt(dll, address, static_cast<int>(expected.size()), &faults);
  // The loop does not run when the words were outside the DLL, and it stops at the first wrong
  // element. Values are compared as signed, since a range may go below zero.
  for (size_t i = 0; i < expected.size() && faults.empty(); ++i)
    if (static_cast<int32_t>(words[i]) != expected[i])
      Add(&faults,
          "element " + std::to_string(i) + " is " + std::to_string(static_cast<int32_t>(words[i])));
  return faults;
}

// Looks the export up both ways, reads every descriptor word the editor reads and returns the
// frame callback's address (0 when there is none to call).
uint32_t CheckExportAndDescriptor(HMODULE dll) {
  currentCheck = "the export and the descriptor";
  // MAKEINTRESOURCEA passes the ordinal in place of the name pointer, which is how GetProcAddress
  // tells the two lookups apart.
  const uint32_t byOrdinal =
      AddressOf(reinterpret_cast<const void*>(GetProcAddress(dll, MAKEINTRESOURCEA(1))));
  const uint32_t byName =
      AddressOf(reinterpret_cast<const void*>(GetProcAddress(dll, "GetFilterTable")));
  // A missing name shows up as address 0 differing from the ordinal's, so both lookups need only
  // one check.
  Report("GetFilterTable by ordinal 1 and by name",
         byOrdinal == 0        ? "not found by ordinal 1"
         : byName != byOrdinal ? "by name " + Hex(byName) + ", by ordinal " + Hex(byOrdinal)
                               : "");
  Report("no export at ordinal 2",
         GetProcAddress(dll, MAKEINTRESOURCEA(2)) != nullptr ? "ordinal 2 exists" : "");
  if (byOrdinal == 0) return 0;

  uint32_t address = 0;
  // The four offsets are all the positions that a 4-byte aligned stack can have within 16 bytes.
  for (const uint32_t offset : {0u, 4u, 8u, 12u}) {
    const CallReport call = GuardedCall(byOrdinal, {}, {.stackOffset = offset});
    std::string faults = call.fault;
    // Every call has to return the same table. The first has no earlier address to compare with,
    // so 0 marks that case.
    if (address != 0 && call.result != address)
      Add(&faults, "returned " + Hex(call.result) + " after " + Hex(address));
    address = call.result;
    Report("GetFilterTable with esp mod 16 = " + std::to_string(offset), faults);
  }
  const bool inside = InsideModule(dll, address, 4 * host::kDescriptorWords, kWritable);
  Report("the descriptor in writable storage of the DLL",
         inside ? "" : Hex(address) + " is not 140 writable bytes inside the DLL");
  // Nothing below can be read without a valid descriptor, so the frame checks are skipped by
  // returning 0.
  if (!inside) return 0;
  const uint32_t* w = reinterpret_cast<const uint32_t*>(uintptr_t{address});

  using namespace rerezez::testing;
  std::string words;
  if (w[host::kFlags] != kExpectedFlags) Add(&words, "flags " + Hex(w[host::kFlags]));
  // Words that the filter does not use must be zero, and each one that is not is listed by its
  // index.
  for (const int i : kExpectedZeroWords)
    if (w[i] != 0) Add(&words, "word " + std::to_string(i) + " is " + Hex(w[i]));
  if (w[host::kTrackCount] != std::size(kExpectedTracks))
    Add(&words, "track count " + std::to_string(w[host::kTrackCount]));
  if (w[host::kCheckCount] != std::size(kExpectedChecks))
    Add(&words, "check count " + std::to_string(w[host::kCheckCount]));
  Report("descriptor flags, counts and zero words", words);

  Report("name", CStringFault(dll, w[host::kName], kExpectedName));
  Report("information", CStringFault(dll, w[host::kInformation], kExpectedInformation));
  std::string labels;
  // Reading the labels takes two steps: first the array of string addresses, checked to lie in the
  // DLL, then each string. A fault in the array stops the second step, so the filler is never
  // followed as an address.
  const std::vector<uint32_t> trackNames = WordsAt(dll, w[host::kTrackNames], 3, &labels);
  for (size_t i = 0; i < std::size(kExpectedTracks) && labels.empty(); ++i)
    Add(&labels, CStringFault(dll, trackNames[i], kExpectedTracks[i].label));
  const std::vector<uint32_t> checkNames = WordsAt(dll, w[host::kCheckNames], 1, &labels);
  if (labels.empty()) Add(&labels, CStringFault(dll, checkNames[0], kExpectedChecks[0].label));
  Report("labels as Shift-JIS bytes", labels);

  // The expected values are kept per track, while the descriptor points to one array per property,
  // so they are regrouped here.
  std::vector<int32_t> defaults, minima, maxima;
  for (const ExpectedTrack& t : kExpectedTracks) {
    defaults.push_back(t.defaultValue);
    minima.push_back(t.minimum);
    maxima.push_back(t.maximum);
  }
  Report("track defaults", ArrayFault(dll, w[host::kTrackDefaults], defaults));
  Report("track minima", ArrayFault(dll, w[host::kTrackMinima], minima));
  Report("track maxima", ArrayFault(dll, w[host::kTrackMaxima], maxima));
  Report("check defaults",
         ArrayFault(dll, w[host::kCheckDefaults], {kExpectedChecks[0].defaultValue}));
  // Three values of 4 bytes take 12 bytes, so arrays that start less than 12 apart share storage.
  // Two pointers to the same array give a distance of 0.
  const uint32_t low = std::min(w[host::kTrackDefaults], w[host::kTrackMinima]);
  const uint32_t high = std::max(w[host::kTrackDefaults], w[host::kTrackMinima]);
  Report("defaults and minima are two arrays", high - low < 12 ? "they overlap" : "");

  const uint32_t callback = w[host::kFrameCallback];
  // The address must be on an executable page of the DLL before anything calls it. Returning 0
  // tells main to leave out the frame checks.
  const bool executable = InsideModule(dll, callback, 1, kExecutable);
  Report("frame callback in the DLL's code",
         executable ? "" : Hex(callback) + " is not executable code of the DLL");
  return executable ? callback : 0;
}

// ---- Frames --------------------------------------------------------------------------------

// A picture that ends right before a no-access page: a read or write past it faults.
class GuardedSamples {
 public:
  // The size is rounded up to whole pages and the samples are moved to the end of them. With
  // 4096-byte pages, 720x480 needs 2,073,600 bytes, gets 507 pages (2,076,672 bytes) and starts
  // 3,072 bytes in, so its last byte touches the guard page.
  explicit GuardedSamples(size_t count) : count_(count) {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const size_t page = system.dwPageSize, bytes = count * 2;
    const size_t dataPages = (bytes + page - 1) / page * page;
    base_ = static_cast<char*>(
        VirtualAlloc(nullptr, dataPages + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old;
    // Without its buffer no later comparison means anything, so the program prints the failure and
    // stops instead of counting it.
    if (base_ == nullptr || !VirtualProtect(base_ + dataPages, page, PAGE_NOACCESS, &old)) {
      std::printf("FAILED %s: cannot allocate %u bytes\n", currentCheck, unsigned(bytes));
      ExitProcess(1);
    }
    samples_ = reinterpret_cast<int16_t*>(base_ + dataPages - bytes);
  }
  // Copies are forbidden because the destructor releases the pages, and two owners would release
  // them twice.
  GuardedSamples(const GuardedSamples&) = delete;
  GuardedSamples& operator=(const GuardedSamples&) = delete;
  // MEM_RELEASE requires a size of 0 and frees the whole reservation, the guard page included. It
  // needs the base address, not `samples_`.
  ~GuardedSamples() { VirtualFree(base_, 0, MEM_RELEASE); }

  int16_t* data() { return samples_; }
  // The vector must not hold more samples than the buffer was made for; the excess would run into
  // the guard page.
  void Assign(const std::vector<int16_t>& v) { std::memcpy(samples_, v.data(), v.size() * 2); }
  std::vector<int16_t> Copy() const { return std::vector<int16_t>(samples_, samples_ + count_); }

 private:
  char* base_ = nullptr;
  int16_t* samples_ = nullptr;
  size_t count_;
};

enum SampleRange { kOrdinary, kExtreme };

// Ordinary: the range of real pictures, where both variants agree. Extreme: the int16 limits and
// anything between, where the packed arithmetic saturates and the plain one wraps.
std::vector<int16_t> RandomSamples(std::mt19937& rng, size_t count, SampleRange range) {
  std::uniform_int_distribution<int> ordinary(-2048, 4096), any(-32768, 32767), pick(0, 3);
  std::vector<int16_t> v(count);
  for (int16_t& s : v) {
    // An extreme picture draws one of four kinds for each sample with equal chance: the lowest
    // value, the highest, anything, or an ordinary one. An ordinary picture is fixed to the last
    // kind.
    const int kind = range == kExtreme ? pick(rng) : 3;
    s = static_cast<int16_t>(kind == 0   ? -32768
                             : kind == 1 ? 32767
                             : kind == 2 ? any(rng)
                                         : ordinary(rng));
  }
  return v;
}

// The callback takes the addresses of two records, the instance first and the frame second, in the
// order of FrameCallback. They must stay alive during the call, and so must the pictures they
// point to.
CallReport CallCallback(uint32_t callback, FrameCall* r, const CallConditions& conditions) {
  const uint32_t args[2] = {AddressOf(r->instance.data()), AddressOf(r->frame.data())};
  return GuardedCall(callback, args, conditions);
}

struct FrameCase {
  const char* name;
  int32_t width, height, stride, top, bottom;
  SampleRange range;
};

// Every case runs through all fourteen kernels. The 15-tap filter reaches 7 lines each way.
const FrameCase kFrameCases[] = {
    {"720x480", 720, 480, 720, 0, 0, kOrdinary},
    {"extreme samples", 64, 48, 64, 0, 0, kExtreme},
    {"stride above width", 37, 29, 45, 0, 0, kExtreme},
    {"odd width, stride one more", 13, 21, 14, 0, 0, kOrdinary},
    {"bands 3 and 5", 20, 40, 23, 3, 5, kExtreme},
    {"bands of 64", 9, 150, 9, 64, 64, kOrdinary},
    {"bands covering the picture", 8, 10, 8, 6, 6, kExtreme},
    {"negative bands", 9, 12, 11, -3, -1, kExtreme},
    {"height 1", 11, 1, 11, 0, 0, kExtreme},
    {"height 2", 7, 2, 7, 0, 0, kOrdinary},
    {"height 6", 10, 6, 12, 1, 0, kExtreme},
    {"height 9", 5, 9, 5, 0, 1, kOrdinary},
    {"width 0", 0, 9, 4, 1, 1, kOrdinary},
    {"height 0", 5, 0, 5, 0, 0, kOrdinary},
    {"negative height", 5, -3, 5, 0, 0, kOrdinary},
    // Streamed where a picture is at least 8 MiB and a sixteenth of the last-level cache: 34 MB
    // is enough on processors that report up to 540 MB. Where the cache is 32 MiB or not
    // reported, a 12 MB picture is streamed without the source fetched ahead (5 and 7 taps) and
    // the 34 MB one with it; 1920 pixels are whole 64-byte lines, which streamed passes stream.
    {"1920x1080", 1920, 1080, 1920, 0, 0, kOrdinary},
    {"2560x2200 stride 2576", 2560, 2200, 2576, 2, 2, kOrdinary},
};

size_t SampleCount(int32_t stride, int32_t height) {
  // Negative heights get one line too, so the callback still receives real buffers for a picture
  // that has no lines.
  const size_t lines = height > 0 ? size_t(height) : 1;  // height 0 still gets a buffer
  // Three samples per pixel, counted over the stride and not the width: 37x29 with stride 45 gives
  // 3 * 45 * 29 = 3915.
  return size_t(3) * (stride > 0 ? stride : 1) * lines;
}

// What the plain kernel rows built into this program leave in the spare buffer.
std::vector<int16_t> Reference(int tap, int mmx, const std::vector<int16_t>& current,
                               std::vector<int16_t> spare, int32_t width, int32_t height,
                               int32_t stride, int32_t top, int32_t bottom) {
  // The mmx flag chooses the table and tap the entry, which gives the reference the same
  // arithmetic as the DLL's kernel.
  const rerezez::PlainRow row =
      (mmx == 1 ? rerezez::kPlainPackedRows : rerezez::kPlainScalarRows)[tap];
  rerezez::WalkFrame(rerezez::Reach(tap), nullptr, row, nullptr, rerezez::Plan{},
                     reinterpret_cast<PixelYC*>(spare.data()),
                     reinterpret_cast<const PixelYC*>(current.data()), height, top, bottom, stride,
                     width);
  return spare;
}

void CheckFrames(uint32_t callback) {
  std::mt19937 rng(11);
  // The counter runs on across the cases. Each case makes 14 calls, which is 2 more than a
  // multiple of 4, so a given kernel meets another stack offset in the next case.
  int call = 0;
  for (const FrameCase& c : kFrameCases) {
    const size_t count = SampleCount(c.stride, c.height);
    const std::vector<int16_t> picture = RandomSamples(rng, count, c.range);
    // The spare buffer is filled with random samples even for ordinary pictures, so that lines
    // left unwritten or written by mistake stand out.
    const std::vector<int16_t> spareBefore = RandomSamples(rng, count, kExtreme);
    // Allocated once per case and refilled before every kernel, as each call leaves its output
    // behind.
    GuardedSamples current(count), spare(count);
    for (int mmx = 0; mmx <= 1; ++mmx)
      for (int tap = 0; tap <= 6; ++tap, ++call) {
        char name[160];
        std::snprintf(name, sizeof name, "%s (%dx%d stride %d, bands %d and %d), tap %d mmx %d",
                      c.name, c.width, c.height, c.stride, c.top, c.bottom, tap, mmx);
        currentCheck = name;
        current.Assign(picture);
        spare.Assign(spareBefore);
        FrameCall records = MakeFrameCall({tap, c.top, c.bottom}, {mmx}, current.data(),
                                          spare.data(), c.width, c.height, c.stride);
        const FrameCall before = records;
        // Every stack alignment in turn; packed kernels also after the caller left MMX state.
        const CallConditions conditions = {.stackOffset = uint32_t(4 * (call % 4)),
                                           .dirtyX87 = mmx == 1 && call / 4 % 2 == 1};
        // As an example, call 7 is tap 0 with mmx 1: it gets offset 4 * (7 % 4) = 12 and, as 7 / 4
        // is odd, leftover MMX state. Calls 8 to 11 start clean.
        const CallReport report = CallCallback(callback, &records, conditions);

        std::string faults = report.fault;
        // The callback must return 1 for the empty pictures of the table as well; only the
        // refusals expect 0.
        if (report.result != 1) Add(&faults, "result " + std::to_string(report.result));
        // The records are compared with the copy made before the call. The result goes along
        // because it decides which changes are right.
        Add(&faults, RecordChanges(before, records, report.result));
        const std::vector<int16_t> expected =
            Reference(tap, mmx, picture, spareBefore, c.width, c.height, c.stride, c.top, c.bottom);
        // The comparison starts from copies taken out of the guarded pages. The stride is passed
        // along for locating the difference.
        Add(&faults, FirstDifference(spare.Copy(), expected, c.stride));
        // The picture in the current buffer is input only, so the call must leave every sample of
        // it as it was.
        const std::string source = FirstDifference(current.Copy(), picture, c.stride);
        if (!source.empty()) Add(&faults, "the unfiltered picture was written: " + source);
        Report(name, faults);
      }
  }
}

// ---- Refusals ----------------------------------------------------------------------------------

void CheckRefusals(uint32_t callback) {
  std::mt19937 rng(7);
  for (const rerezez::testing::Refusal& r : rerezez::testing::kRefusals) {
    // Held in a variable because currentCheck points into it and has to stay valid while the
    // callback runs.
    const std::string name = std::string("refuses ") + r.name;
    currentCheck = name.c_str();
    // Both images are placed from one block with room for two, so a single comparison at the end
    // shows whether either was written.
    const size_t samples = 2 * rerezez::testing::kRefusalPictureSamples;
    GuardedSamples block(samples);
    const std::vector<int16_t> untouched = RandomSamples(rng, samples, kExtreme);
    block.Assign(untouched);
    int16_t *current, *spare;
    PlaceRefusalImages(r, block.data(), &current, &spare);
    FrameCall records =
        MakeFrameCall({r.tap, 1, 1}, {r.mmx}, current, spare, r.width, r.height, r.stride);
    const FrameCall before = records;
    // The stack is off 16-byte alignment here, and MMX state is left over wherever the refusal
    // concerns a packed kernel, so a refusal is also tested under awkward conditions.
    const CallReport report =
        CallCallback(callback, &records, {.stackOffset = 4, .dirtyX87 = ReachesPackedKernel(r)});
    std::string faults = report.fault;
    if (report.result != 0) Add(&faults, "result " + std::to_string(report.result));
    // A refused call returns 0, and the records are judged by the rules for that result.
    Add(&faults, RecordChanges(before, records, 0));
    if (block.Copy() != untouched) Add(&faults, "a buffer was written");
    Report(name, faults);
  }
}

// ---- Two threads at once -----------------------------------------------------------------------

using FrameCallback = int32_t(__cdecl*)(void* instance, void* frame);

// Enough calls per thread that the two threads' calls overlap for most of their run.
constexpr int kThreadRounds = 40;

struct ThreadJob {
  FrameCallback callback;
  // The order of these fields matters, as CheckThreads fills them by position.
  int32_t tap, mmx, width, height, stride, top, bottom;
  std::vector<int16_t> picture, spareBefore, expected;
  // One event is shared by both jobs. CheckThreads creates it and closes it after the threads have
  // ended.
  HANDLE start;
  // Written once by the job's own thread and read by the main thread only after waiting for it, so
  // no lock is needed.
  int mismatches;
};

// Filters the job's frame in its own buffers, `rounds` times, and counts the calls whose result,
// records or picture differ from what one thread alone got.
int FilterRounds(ThreadJob* job, int rounds) {
  int mismatches = 0;
  // Each thread works on buffers of its own, so the DLL's internal state is all that the two calls
  // could disturb for each other.
  std::vector<int16_t> current = job->picture, spare = job->spareBefore;
  for (int round = 0; round < rounds; ++round) {
    // Both buffers are restored every round, because the expected picture holds only for a call
    // that starts from the same contents.
    std::copy(job->picture.begin(), job->picture.end(), current.begin());
    std::copy(job->spareBefore.begin(), job->spareBefore.end(), spare.begin());
    FrameCall records = MakeFrameCall({job->tap, job->top, job->bottom}, {job->mmx}, current.data(),
                                      spare.data(), job->width, job->height, job->stride);
    const FrameCall before = records;
    // Called directly and not through GuardedCall, so a round judges the result, the records and
    // the filtered picture but not registers or stack.
    const int32_t result = job->callback(records.instance.data(), records.frame.data());
    if (result != 1 || !RecordChanges(before, records, 1).empty() || spare != job->expected)
      ++mismatches;
  }
  return mismatches;
}

DWORD WINAPI RunJob(void* argument) {
  ThreadJob* job = static_cast<ThreadJob*>(argument);
  // Waiting here keeps the first thread from getting ahead while the second is still being
  // created.
  WaitForSingleObject(job->start, INFINITE);
  job->mismatches = FilterRounds(job, kThreadRounds);
  return 0;
}

void CheckThreads(uint32_t callback) {
  currentCheck = "two threads";
  std::mt19937 rng(2);
  const FrameCallback call = reinterpret_cast<FrameCallback>(uintptr_t{callback});
  // A manual-reset event that starts unsignalled: one SetEvent lets both threads go. An auto-reset
  // event would release only one of them.
  HANDLE start = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // The jobs differ in filter, arithmetic, size and bands, so a state shared between calls would
  // give one of them the wrong picture.
  ThreadJob jobs[2] = {
      {call, 6, 1, 640, 360, 656, 1, 2, {}, {}, {}, start, 0},
      {call, 3, 0, 333, 250, 333, 0, 0, {}, {}, {}, start, 0},
  };
  for (ThreadJob& job : jobs) {
    const size_t count = SampleCount(job.stride, job.height);
    job.picture = RandomSamples(rng, count, kExtreme);
    job.spareBefore = RandomSamples(rng, count, kExtreme);
    // The picture one thread alone gets, which must also be the reference's.
    std::vector<int16_t> current = job.picture;
    // The expected picture itself serves as the spare buffer, so the DLL writes its answer
    // straight into it.
    job.expected = job.spareBefore;
    FrameCall records = MakeFrameCall({job.tap, job.top, job.bottom}, {job.mmx}, current.data(),
                                      job.expected.data(), job.width, job.height, job.stride);
    const int32_t result = job.callback(records.instance.data(), records.frame.data());
    const std::vector<int16_t> reference =
        Reference(job.tap, job.mmx, job.picture, job.spareBefore, job.width, job.height, job.stride,
                  job.top, job.bottom);
    // Comparing with the reference first separates two failures: a kernel that is wrong by itself,
    // and one that goes wrong only beside another thread.
    Report("one thread alone, tap " + std::to_string(job.tap),
           result != 1 ? "result " + std::to_string(result)
                       : FirstDifference(job.expected, reference, job.stride));
  }
  HANDLE threads[2];
  for (int i = 0; i < 2; ++i) threads[i] = CreateThread(nullptr, 0, RunJob, &jobs[i], 0, nullptr);
  if (threads[0] == nullptr || threads[1] == nullptr) {
    Report("two threads", "CreateThread failed");
    // A thread that was created would still be waiting for the event, so the whole process ends
    // here.
    ExitProcess(1);
  }
  SetEvent(start);
  // The jobs and their counts live on this stack frame, so both threads must have ended before the
  // results are read or the function returns.
  WaitForMultipleObjects(2, threads, TRUE, INFINITE);
  for (int i = 0; i < 2; ++i) {
    Report("two threads at once, tap " + std::to_string(jobs[i].tap),
           jobs[i].mismatches == 0
               ? ""
               : std::to_string(jobs[i].mismatches) + " of " + std::to_string(kThreadRounds) +
                     " calls differ from one thread's");
    CloseHandle(threads[i]);
  }
  CloseHandle(start);
}

}  // namespace

int main(int argc, char** argv) {
  // Output is unbuffered so that the lines already printed are not lost when ReportCrash
  // terminates the process.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  // Turns off the system's error boxes, which would hold up an unattended run until somebody
  // closed them.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  // Installed before the DLL is loaded, so a crash in its start-up code is reported too.
  SetUnhandledExceptionFilter(ReportCrash);
  if (argc != 2) {
    std::printf("usage: %s PATH\\TO\\rerezez.auf\n", argv[0]);
    // Wrong usage exits with 2, apart from the 1 of a failed check.
    return 2;
  }
  CheckTheTrampoline();
  // The editor passes Windows paths; a Unix path given under Wine becomes one on the same drive.
  std::string path = argv[1];
  for (char& ch : path)
    if (ch == '/') ch = '\\';
  HMODULE dll = LoadLibraryA(path.c_str());
  Report("LoadLibraryA " + path,
         dll == nullptr ? "failed with error " + std::to_string(GetLastError()) : "");
  // If loading fails, the failure is already counted, so the program still prints its tally and
  // exits with 1.
  if (dll != nullptr) {
    const uint32_t callback = CheckExportAndDescriptor(dll);
    // An address of 0 means that there is no callback fit to call. The reason has been reported,
    // and the DLL is still unloaded below.
    if (callback != 0) {
      CheckFrames(callback);
      CheckRefusals(callback);
      CheckThreads(callback);
    }
    // Set again so that a crash in the DLL's unload code is not blamed on the last frame or thread
    // check.
    currentCheck = "FreeLibrary";
    Report("FreeLibrary", FreeLibrary(dll) ? "" : "failed");
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
