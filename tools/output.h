// A file output that is complete or not there: it is written to a temporary file beside it
// and renamed over it only once everything was written, so that a failed or interrupted run
// leaves the file it was to replace as it was. Standard output, devices, pipes and paths under
// /dev or /proc are written directly.
#pragma once

#include <cstdio>
#include <string>

namespace rerezez::tool {

struct Output {
  std::FILE* file = nullptr;
  std::string path;  // the file that gets the result, "-" for standard output
  std::string temp;  // the temporary file beside it, or "" when written directly
};

// What the output path names, before anything is opened: "" when it may be written, else
// what is wrong (a folder).
std::string OutputProblem(const std::string& path);

// Removes a temporary output on SIGINT, SIGTERM, SIGHUP and SIGXFSZ, then dies of the signal.
// Signals that are ignored when the program starts stay ignored.
void InstallOutputSignalHandlers();

// Opens the output (its temporary file, where it has one). Returns "" or what failed.
std::string OpenOutput(const std::string& path, Output* out);

// Flushes and closes the output and renames the temporary file over the output. Returns "" or
// what failed; on a failure the temporary file is removed.
std::string CommitOutput(Output* out);

// Closes the output and removes its temporary file: the old output stays as it was.
void AbandonOutput(Output* out);

}  // namespace rerezez::tool
