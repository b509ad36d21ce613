// rerezez-host: loads a filter DLL the way the editor does and plays the editor for it.
#include <iostream>
#include <string>
#include <vector>

#include "host/cli.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return rerezez::host::RunHostCommand(args, std::cout, std::cerr);
}
