#pragma once

// SDL's sound functions, from the library opened at the first sound rather than at the program's start: it
// and the sound-server and display libraries it pulls in are some thirty shared objects, and most sessions
// never play a sound.

#include <expected>
#include <string>

#include <SDL.h>

#define KAVELO_SDL_FUNCTIONS(X)                                                                                   \
  X(SDL_SetHint) X(SDL_InitSubSystem) X(SDL_QuitSubSystem) X(SDL_GetError) X(SDL_OpenAudioDevice)                \
  X(SDL_CloseAudioDevice) X(SDL_PauseAudioDevice) X(SDL_LockAudioDevice) X(SDL_UnlockAudioDevice)                \
  X(SDL_NewAudioStream) X(SDL_FreeAudioStream) X(SDL_AudioStreamPut) X(SDL_AudioStreamGet)                       \
  X(SDL_AudioStreamFlush) X(SDL_AudioStreamAvailable) X(SDL_TLSCleanup)

namespace kavelo::desktop::media {

// The library's functions under their own names, typed as its header declares them.
struct Sdl {
#define KAVELO_SDL_POINTER(name) decltype(&::name) name = nullptr;
  KAVELO_SDL_FUNCTIONS(KAVELO_SDL_POINTER)
#undef KAVELO_SDL_POINTER
};

// The library, loaded by the first call from any thread; every later call gives the same answer. The error
// names the library or function that was missing.
const std::expected<Sdl, std::string>& sdl();

// The functions for code that only runs once sdl() has loaded them (an opened device's or stream's calls).
inline const Sdl& loaded_sdl() { return *sdl(); }

// The library's text for the last failure on this thread, or why it could not be loaded.
std::string sdl_error();

}  // namespace kavelo::desktop::media
