#include "sdl_library.hpp"

#include "quillmere/utils/shared_library.hpp"

namespace kavelo::desktop::media {

namespace {

std::expected<Sdl, std::string> load() {
  auto library = quillmere::utils::SharedLibrary::open("libSDL2-2.0.so.0");
  if (!library) return std::unexpected(std::move(library.error()));
  Sdl functions;
  std::expected<void, std::string> bound;
#define KAVELO_SDL_BIND(name) \
  if (bound) bound = library->bind(#name, functions.name);
  KAVELO_SDL_FUNCTIONS(KAVELO_SDL_BIND)
#undef KAVELO_SDL_BIND
  if (!bound) return std::unexpected(std::move(bound.error()));
  return functions;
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
