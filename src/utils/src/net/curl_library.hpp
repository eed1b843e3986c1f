#pragma once

// libcurl, opened at the first request rather than at the program's start: with the protocol, name and
// security libraries it is built with it is some thirty shared objects, which every start loaded before its
// window could show, while the first request is made off the window's thread.

#include <expected>
#include <string>

#include <curl/curl.h>

#define QUILLMERE_CURL_FUNCTIONS(X)                                                                              \
  X(curl_global_init) X(curl_easy_init) X(curl_easy_cleanup) X(curl_easy_reset) X(curl_easy_setopt)              \
  X(curl_easy_getinfo) X(curl_easy_perform) X(curl_easy_strerror) X(curl_share_init) X(curl_share_cleanup)      \
  X(curl_share_setopt) X(curl_share_strerror) X(curl_slist_append) X(curl_slist_free_all) X(curl_url)          \
  X(curl_url_set) X(curl_url_get) X(curl_url_cleanup) X(curl_url_strerror) X(curl_free)

namespace quillmere::utils {

// The library's functions under their own names, typed as its header declares them.
struct Curl {
#define QUILLMERE_CURL_POINTER(name) decltype(&::name) name = nullptr;
  QUILLMERE_CURL_FUNCTIONS(QUILLMERE_CURL_POINTER)
#undef QUILLMERE_CURL_POINTER
};

// The library, loaded and initialised by the first call from any thread; every later call gives the same
// answer. The error names the library or function that was missing, or the initialisation's failure.
const std::expected<Curl, std::string>& curl_library();

// The functions for code that only runs once curl_library() has loaded them (a transfer's callbacks, a
// handle's clean-up).
inline const Curl& loaded_curl() { return *curl_library(); }

}  // namespace quillmere::utils
