/*
 * Loads SDL's sound functions into a table once per process and keeps the outcome, so a failed
 * load is not tried again.
 */
#include "sdl_library.hpp"

#include "quillmere/utils/shared_library.hpp"

namespace kavelo::desktop::media {

namespace {

using quillmere::utils::SharedLibrary;

std::expected<Sdl, std::string> load() {
  return SharedLibrary::open_table<Sdl>("libSDL2-2.0.so.0", [](const SharedLibrary& library, Sdl& functions) {
    // Begins as success; after the first failed bind the rest are skipped, so that first error is
    // returned.
    std::expected<void, std::string> bound;
#define KAVELO_SDL_BIND(name) \
  if (bound) bound = library.bind(#name, functions.name);
    KAVELO_SDL_FUNCTIONS(KAVELO_SDL_BIND)
#undef KAVELO_SDL_BIND
    return bound;
  });
}

}  // namespace

const std::expected<Sdl, std::string>& sdl() {
  static const std::expected<Sdl, std::string> loaded = load();
  return loaded;
}

std::string sdl_error() {
  const auto& loaded = sdl();
  return loaded ? std::string(loaded->SDL_GetError()) : loaded.error();
}

}  // namespace kavelo::desktop::media
