// Prints the frei0r effect's parameters as the editors' descriptions must show them, one JSON
// object a line: the name and type the loaded effect reports (f0r_get_param_info), the value each
// parameter starts at in a new instance (f0r_get_param_value), and, from the effect's own mapping
// of values onto positions (frei0r/parameters.h), the last position a track's value of 1 stands
// for, or the value from which a box is on. tests/editor_descriptions.py compares the
// descriptions with these lines.
//   frei0r_parameters EFFECT
#include <cstdio>
#include <string>

#include "frei0r/parameters.h"
#include "tests/frei0r_effect.h"

namespace {

using namespace rerezez::frei0r;

// The least value the effect takes as on, found from its mapping alone.
double OnFrom(int p) {
  double off = 0.0, on = 1.0;
  for (int step = 0; step < 64; ++step) {
    const double middle = (off + on) / 2;
    (PositionOf(p, middle) == 1 ? on : off) = middle;
  }
  return on;
}

}  // namespace

int main(int argc, char** argv) {
  rerezez::testing::Effect e;
  if (argc != 2 || !rerezez::testing::LoadEffect(argv[1], &e)) {
    std::fprintf(stderr, "usage: frei0r_parameters EFFECT (a frei0r effect that loads)\n");
    return 2;
  }
  e.init();
  f0r_plugin_info_t plugin{};
  e.pluginInfo(&plugin);
  f0r_instance_t instance = e.construct(64, 64);
  if (plugin.num_params != kParamCount || instance == nullptr) {
    std::fprintf(stderr, "the effect has %d parameters, its source %d, or no instance\n",
                 plugin.num_params, kParamCount);
    return 1;
  }
  for (int p = 0; p < kParamCount; ++p) {
    f0r_param_info_t info{};
    e.paramInfo(&info, p);
    double start = -1.0;
    e.get(instance, &start, p);
    const bool box = info.type == F0R_PARAM_BOOL;
    std::printf("{\"name\": \"%s\", \"type\": \"%s\", \"default\": %.17g, ", info.name,
                box                             ? "bool"
                : info.type == F0R_PARAM_DOUBLE ? "double"
                                                : "other",
                start);
    if (box)
      std::printf("\"on_from\": %.17g}\n", OnFrom(p));
    else
      std::printf("\"last\": %d}\n", LastPosition(p));
  }
  e.destruct(instance);
  e.deinit();
  return 0;
}
