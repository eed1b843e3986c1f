#include "quillmere/utils/shared_library.hpp"

#include <dlfcn.h>

#include <fmt/format.h>

namespace quillmere::utils {

namespace {

// dlerror's text, read at once: the next loader call on this thread replaces it.
std::string loader_error(std::string_view fallback) {
  const char* cause = dlerror();
  return cause != nullptr ? std::string(cause) : std::string(fallback);
}

}  // namespace

std::expected<SharedLibrary, std::string> SharedLibrary::open(const std::string& file) {
  if (file.empty() || file.find('\0') != std::string::npos) {
    return std::unexpected(std::string("a library's name is empty or holds a NUL byte"));
  }
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return std::unexpected(loader_error(fmt::format("{} could not be loaded", file)));
  return SharedLibrary(handle, file);
}

std::expected<void*, std::string> SharedLibrary::find(const char* name) const {
  dlerror();
  void* address = dlsym(handle_, name);
  // A symbol may be null itself; only the loader's error says it is missing.
  if (address != nullptr) return address;
  return std::unexpected(fmt::format("{} has no function {}: {}", file_, name, loader_error("not found")));
}

}  // namespace quillmere::utils
