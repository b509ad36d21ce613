#include "tools/output.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace rerezez::tool {
namespace {

constexpr size_t kIoBuffer = size_t{1} << 20;
const int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

// The temporary file a signal handler removes: set and cleared with those signals blocked, so
// that the handler never sees half a name, nor a name mkstemp only tried.
char gTemp[PATH_MAX + 64];
volatile sig_atomic_t gArmed = 0;

void OnSignal(int signal) {
  if (gArmed) unlink(gTemp);
  // SA_RESETHAND has restored the default action and SA_NODEFER lets it act now: the status
  // says the program was killed by this signal.
  raise(signal);
}

class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : kCleanedSignals) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

std::string Failed(const char* what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

// Outputs that are no file of their own (standard output by name, a descriptor's alias) or
// no file at all (a device, a pipe): renaming over them would replace the name, not fill it.
bool WrittenDirectly(const std::string& path) {
  if (path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0) return true;
  struct stat s;
  if (stat(path.c_str(), &s) == 0) return !S_ISREG(s.st_mode);
  // A link to nowhere: opening it creates its target, as a plain write does.
  return lstat(path.c_str(), &s) == 0;
}

std::string OpenDirectly(const std::string& path, Output* out) {
  out->file = path == "-" ? stdout : std::fopen(path.c_str(), "wb");
  if (out->file == nullptr) return Failed("cannot create", errno);
  std::setvbuf(out->file, nullptr, _IOFBF, kIoBuffer);
  return "";
}

}  // namespace

std::string OutputProblem(const std::string& path) {
  struct stat s;
  if (path != "-" && stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode))
    return "is a folder; the output must be a file";
  return "";
}

void InstallOutputSignalHandlers() {
  for (const int s : kCleanedSignals) {
    struct sigaction was;
    if (sigaction(s, nullptr, &was) != 0 || was.sa_handler == SIG_IGN) continue;
    struct sigaction now = {};
    now.sa_handler = OnSignal;
    sigemptyset(&now.sa_mask);
    now.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigaction(s, &now, nullptr);
  }
}

std::string OpenOutput(const std::string& path, Output* out) {
  *out = Output{};
  out->path = path;
  if (path == "-" || WrittenDirectly(path)) return OpenDirectly(path, out);
  // A link to a file: the file gets the result, and the link stays.
  struct stat link;
  if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    char* target = realpath(path.c_str(), nullptr);
    if (target == nullptr) return Failed("cannot follow the link", errno);
    out->path = target;
    free(target);
  }
  const size_t slash = out->path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : out->path.substr(0, slash + 1);
  const std::string base = out->path.substr(folder.size());
  if (base.empty()) return "names a folder; the output must be a file";
  // ".out.y4m.Ab3dEf" beside "out.y4m", short enough for any file system's names.
  const std::string temp = folder + "." + base.substr(0, 200) + ".XXXXXX";
  if (temp.size() >= sizeof gTemp) return "cannot create: the path is too long";

  // The mode a new file would get, or the permissions and owner of the file it replaces.
  const mode_t mask = umask(0);
  umask(mask);
  mode_t mode = 0666 & ~mask;
  struct stat old;
  const bool replaces = stat(out->path.c_str(), &old) == 0;
  if (replaces) mode = old.st_mode & 0777;

  int fd;
  {
    const SignalsBlocked blocked;
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    fd = mkstemp(name.data());
    if (fd < 0) return Failed("cannot create a temporary file beside it", errno);
    std::memcpy(gTemp, name.data(), name.size());
    gArmed = 1;
    out->temp = name.data();
  }
  if (replaces && (old.st_uid != geteuid() || old.st_gid != getegid()) &&
      fchown(fd, old.st_uid, old.st_gid) != 0) {
    // Not the owner's to give away: the new file is this user's, as a new file would be.
  }
  out->file = fdopen(fd, "wb");
  if (fchmod(fd, mode) != 0 || out->file == nullptr) {
    const int error = errno;
    if (out->file == nullptr) close(fd);
    out->file = nullptr;
    AbandonOutput(out);
    return Failed("cannot create", error);
  }
  std::setvbuf(out->file, nullptr, _IOFBF, kIoBuffer);
  return "";
}

std::string CommitOutput(Output* out) {
  int error = 0;
  if (std::fflush(out->file) != 0 || std::ferror(out->file)) error = errno ? errno : EIO;
  // On disk before the name moves: a crash then leaves the old file or the whole new one.
  if (error == 0 && !out->temp.empty() && fsync(fileno(out->file)) != 0) error = errno;
  if (out->file != stdout && std::fclose(out->file) != 0 && error == 0) error = errno;
  out->file = nullptr;
  if (error != 0) {
    AbandonOutput(out);
    return Failed("write failed", error);
  }
  if (out->temp.empty()) return "";
  const SignalsBlocked blocked;
  const bool renamed = std::rename(out->temp.c_str(), out->path.c_str()) == 0;
  error = errno;
  if (!renamed) unlink(out->temp.c_str());
  gArmed = 0;
  out->temp.clear();
  return renamed ? "" : Failed("cannot replace", error);
}

void AbandonOutput(Output* out) {
  if (out->file != nullptr && out->file != stdout) std::fclose(out->file);
  if (out->file == stdout) std::fflush(stdout);
  out->file = nullptr;
  if (out->temp.empty()) return;
  const SignalsBlocked blocked;
  unlink(out->temp.c_str());
  gArmed = 0;
  out->temp.clear();
}

}  // namespace rerezez::tool
