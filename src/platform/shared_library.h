// Libraries opened with dlopen on first use, so that a run which never needs one does not pay
// for loading it at start-up.
#ifndef QOV_PLATFORM_SHARED_LIBRARY_H_
#define QOV_PLATFORM_SHARED_LIBRARY_H_

#include <expected>
#include <string>

namespace qov::platform {

class SharedLibrary {
 public:
  // Opens `soname` (RTLD_NOW, local symbols). The library is never closed: tables of its
  // functions outlive every caller, and some (GLib) cannot be unloaded once their threads run.
  // The error is dlerror's text.
  static std::expected<SharedLibrary, std::string> Open(const char* soname);

  // Points `slot` at the named symbol, searched in the library and its dependencies. A missing
  // symbol leaves `slot` null and is remembered in `missing()` (the first one only).
  template <typename T>
  void Resolve(const char* name, T& slot) {
    slot = reinterpret_cast<T>(Symbol(name));
  }

  // The first symbol Resolve could not find; empty when every one was found.
  const std::string& missing() const { return missing_; }

 private:
  explicit SharedLibrary(void* handle) : handle_(handle) {}
  void* Symbol(const char* name);

  void* handle_;
  std::string missing_;
};

}  // namespace qov::platform

#endif  // QOV_PLATFORM_SHARED_LIBRARY_H_
