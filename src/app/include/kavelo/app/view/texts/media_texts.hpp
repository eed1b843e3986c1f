#pragma once

#include <string_view>

// The texts the application puts on media cards.
namespace kavelo::app::texts::media {

// On an audio card whose sound could not start: the computer has no sound output device.
inline constexpr std::string_view kNoSoundDevice = "Нет звукового устройства";

}  // namespace kavelo::app::texts::media
