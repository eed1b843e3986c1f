/*
 * Opens libcurl at run time, fills a table with its function pointers and initialises it, keeping
 * either that table or an error text for the rest of the process.
 */
#include "curl_library.hpp"

#include "quillmere/utils/shared_library.hpp"

namespace quillmere::utils {

namespace {

std::expected<Curl, std::string> load() {
  auto functions = SharedLibrary::open_table<Curl>("libcurl.so.4", [](const SharedLibrary& library, Curl& table) {
    std::expected<void, std::string> bound;
// Expands to one bind per listed function; after the first failure the remaining ones are skipped,
// so the error names that function.
#define QUILLMERE_CURL_BIND(name) \
  if (bound) bound = library.bind(#name, table.name);
    QUILLMERE_CURL_FUNCTIONS(QUILLMERE_CURL_BIND)
#undef QUILLMERE_CURL_BIND
    return bound;
  });
  if (!functions) return functions;
  // Not thread-safe in libcurl itself; the static that holds this result runs it once.
  if (const CURLcode code = functions->curl_global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
    return std::unexpected(std::string("libcurl did not start: ") + functions->curl_easy_strerror(code));
  }
  return functions;
}

}  // namespace

const std::expected<Curl, std::string>& curl_library() {
  static const std::expected<Curl, std::string> loaded = load();
  return loaded;
}

}  // namespace quillmere::utils
