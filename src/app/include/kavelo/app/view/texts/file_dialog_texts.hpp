#pragma once

#include <string_view>

// The titles and filter names of the file dialogs the application opens.
namespace kavelo::app::texts::file_dialog {

inline constexpr std::string_view kSave = "Сохранить";
inline constexpr std::string_view kSaveBoard = "Сохранить доску";
inline constexpr std::string_view kAllFiles = "Все файлы";
inline constexpr std::string_view kChooseImage = "Выберите изображение";
inline constexpr std::string_view kImages = "Изображения";
inline constexpr std::string_view kChooseBoardFile = "Выберите файл доски";
inline constexpr std::string_view kBoardBackup = "Резервная копия Kavelo";
inline constexpr std::string_view kAttachScreenshotOrVideo = "Приложить скриншот или видео";

}  // namespace kavelo::app::texts::file_dialog
