// A frei0r effect's functions, found in its library as a host finds them: dlopen and dlsym, or on
// Windows LoadLibrary and GetProcAddress.
#pragma once

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

extern "C" {
#include <frei0r.h>
}

namespace rerezez::testing {

struct Effect {
  void* library = nullptr;
  decltype(&f0r_init) init = nullptr;
  decltype(&f0r_deinit) deinit = nullptr;
  decltype(&f0r_get_plugin_info) pluginInfo = nullptr;
  decltype(&f0r_get_param_info) paramInfo = nullptr;
  decltype(&f0r_construct) construct = nullptr;
  decltype(&f0r_destruct) destruct = nullptr;
  decltype(&f0r_set_param_value) set = nullptr;
  decltype(&f0r_get_param_value) get = nullptr;
  decltype(&f0r_update) update = nullptr;
  decltype(&f0r_update2) update2 = nullptr;
};

template <typename T>
bool FindEffectFunction(void* library, const char* name, T* function) {
#ifdef _WIN32
  *function = reinterpret_cast<T>(
      reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name)));
#else
  *function = reinterpret_cast<T>(dlsym(library, name));
#endif
  if (*function == nullptr) std::fprintf(stderr, "%s is not exported\n", name);
  return *function != nullptr;
}

// Loads the effect at `path` and finds all its functions; prints what failed and returns false
// where the library does not load or lacks one.
inline bool LoadEffect(const char* path, Effect* e) {
#ifdef _WIN32
  e->library = LoadLibraryA(path);
  if (e->library == nullptr)
    std::fprintf(stderr, "LoadLibrary(%s) failed: error %lu\n", path, GetLastError());
#else
  e->library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (e->library == nullptr) std::fprintf(stderr, "%s\n", dlerror());
#endif
  void* l = e->library;
  return l != nullptr && FindEffectFunction(l, "f0r_init", &e->init) &&
         FindEffectFunction(l, "f0r_deinit", &e->deinit) &&
         FindEffectFunction(l, "f0r_get_plugin_info", &e->pluginInfo) &&
         FindEffectFunction(l, "f0r_get_param_info", &e->paramInfo) &&
         FindEffectFunction(l, "f0r_construct", &e->construct) &&
         FindEffectFunction(l, "f0r_destruct", &e->destruct) &&
         FindEffectFunction(l, "f0r_set_param_value", &e->set) &&
         FindEffectFunction(l, "f0r_get_param_value", &e->get) &&
         FindEffectFunction(l, "f0r_update", &e->update) &&
         FindEffectFunction(l, "f0r_update2", &e->update2);
}

}  // namespace rerezez::testing
