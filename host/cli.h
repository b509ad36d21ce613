// The rerezez-host command line: plays the editor for a filter DLL.
//   describe DLL            the filter as the editor lists it
//   run DLL [options]       raw frames through the frame callback
//   demo DLL [DIR]          the built-in interlaced test frame through the filter
#pragma once

#include <iosfwd>
#include <span>
#include <string>

namespace rerezez::host {

// Runs one command (`args` without the program name). Returns the exit status: 0 on success,
// 1 when something failed or a frame was refused, 2 for a malformed command line.
int RunHostCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace rerezez::host
