#pragma once

#include <string_view>

// The texts of an open board beside its bars: the name of a board without one, the cover while it loads, and
// the notices of long operations.
namespace kavelo::app::texts::board {

// A board whose title is missing or empty, and a board imported without one.
inline constexpr std::string_view kUntitled = "Без названия";
inline constexpr std::string_view kUntitledImport = "Импортированная доска";

inline constexpr std::string_view kLoadingBoard = "Загрузка доски…";

// Notices: an export in progress (its format follows "Генерация " in capitals, then "…"), its end and an
// undo or redo that failed. A finished export's file name follows "Сохранено: ".
inline constexpr std::string_view kExportingPrefix = "Генерация ";
inline constexpr std::string_view kExportingSuffix = "…";
inline constexpr std::string_view kExportFailed = "Ошибка экспорта";
inline constexpr std::string_view kExportedPrefix = "Сохранено: ";
inline constexpr std::string_view kUndoFailed = "Не удалось отменить действие";
inline constexpr std::string_view kRedoFailed = "Не удалось повторить действие";

// An upload in progress; `{}` is its percentage.
inline constexpr std::string_view kUploadProgress = "Загрузка… {}%";

}  // namespace kavelo::app::texts::board
