/*
 * Wraps dlopen and dlsym, returning a failed open as an error and noting the first failed lookup.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace qov::platform {

std::expected<SharedLibrary, std::string> SharedLibrary::Open(const char* soname) {
  // RTLD_NOW makes unresolved functions fail here, not at a later call.
  void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return std::unexpected(std::string(dlerror()));
  return SharedLibrary(handle);
}

void* SharedLibrary::Symbol(const char* name) {
  void* symbol = dlsym(handle_, name);
  if (symbol == nullptr && missing_.empty()) missing_ = name;
  return symbol;
}

}  // namespace qov::platform
