#pragma once

#include <string_view>

// The texts the application puts on media cards and on picking and uploading media files.
namespace kavelo::app::texts::media {

// On an audio card whose sound could not start: the computer has no sound output device.
inline constexpr std::string_view kNoSoundDevice = "Нет звукового устройства";

// The file dialog of each media kind: its title and its filter's name (a plain file has no filter).
inline constexpr std::string_view kChooseImage = "Выберите изображение";
inline constexpr std::string_view kImages = "Изображения";
inline constexpr std::string_view kChooseAudio = "Выберите аудио";
inline constexpr std::string_view kAudio = "Аудио";
inline constexpr std::string_view kChooseVideo = "Выберите видео";
inline constexpr std::string_view kVideo = "Видео";
inline constexpr std::string_view kChoosePdf = "Выберите PDF";
inline constexpr std::string_view kPdf = "PDF";
inline constexpr std::string_view kChooseFile = "Выберите файл";

// The notice when a picked file is larger than its kind allows.
inline constexpr std::string_view kImageTooLarge = "Изображение слишком большое — превышен лимит размера";
inline constexpr std::string_view kAudioTooLarge = "Аудиофайл слишком большой — превышен лимит размера";
inline constexpr std::string_view kVideoTooLarge = "Видео слишком большое — превышен лимит размера";
inline constexpr std::string_view kPdfTooLarge = "PDF слишком большой — превышен лимит размера";
inline constexpr std::string_view kFileTooLarge = "Файл слишком большой — превышен лимит размера";

}  // namespace kavelo::app::texts::media
