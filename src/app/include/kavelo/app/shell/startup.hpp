#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "kavelo/app/state/records.hpp"
#include "quillmere/utils/env.hpp"

// What the program reads before its window exists: the saved window size and the window icon's pixels.
// Neither ever fails: a missing or unusable input gives the default.
namespace kavelo::app {

inline constexpr Size default_window_size{1024.0F, 768.0F};
inline constexpr std::string_view window_title = "Kavelo";

// The size in window.json text: both "width" and "height" present, JSON numbers, finite as 32-bit floats
// and each greater than 200. None otherwise (the caller takes the default size).
std::optional<Size> parse_window_size(std::string_view text);

// The saved size from window.json beside the session file; the default size without a session path or
// when the file is missing, unreadable, not a regular file or holds no usable size.
Size load_window_size(const quillmere::utils::EnvLookup& env);

// A window icon: 8-bit RGBA rows, top to bottom.
struct WindowIcon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// Refuses pixel data whose length is not a multiple of 4 or not width × height × 4.
std::optional<WindowIcon> window_icon_from_rgba(std::uint32_t width, std::uint32_t height,
                                                std::vector<std::uint8_t> rgba);

}  // namespace kavelo::app
