#include "curl_library.hpp"

#include "quillmere/utils/shared_library.hpp"

namespace quillmere::utils {

namespace {

std::expected<Curl, std::string> load() {
  auto library = SharedLibrary::open("libcurl.so.4");
  if (!library) return std::unexpected(std::move(library.error()));
  Curl functions;
  std::expected<void, std::string> bound;
#define QUILLMERE_CURL_BIND(name) \
  if (bound) bound = library->bind(#name, functions.name);
  QUILLMERE_CURL_FUNCTIONS(QUILLMERE_CURL_BIND)
#undef QUILLMERE_CURL_BIND
  if (!bound) return std::unexpected(std::move(bound.error()));
  // Not thread-safe in libcurl itself; the static that holds this result runs it once.
  if (const CURLcode code = functions.curl_global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
    return std::unexpected(std::string("libcurl did not start: ") + functions.curl_easy_strerror(code));
  }
  return functions;
}

}  // namespace

const std::expected<Curl, std::string>& curl_library() {
  static const std::expected<Curl, std::string> loaded = load();
  return loaded;
}

}  // namespace quillmere::utils
