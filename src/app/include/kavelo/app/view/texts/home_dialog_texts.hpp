/*
 * Provides the titles, placeholders, button labels and progress labels of the dialogs as views of
 * string literals, valid for the whole run. Most are shown whole; the delete question is the
 * exception and has to be joined around a board title.
 */
#pragma once

#include <string_view>

// Every text of the home screen's dialogs: create, import, delete and rename.
namespace kavelo::app::texts::home_dialog {

inline constexpr std::string_view kCreateBoard = "Создать доску";
inline constexpr std::string_view kBoardNamePlaceholder = "Board name";
inline constexpr std::string_view kSelectProject = "Select project";
inline constexpr std::string_view kCreate = "Создать";
// The progress form of kCreate; kImporting and kSaving play the same part for kImport and kSave.
inline constexpr std::string_view kCreating = "Создание…";
inline constexpr std::string_view kImportBoard = "Импорт доски";
inline constexpr std::string_view kImportSubtitle = "Восстановить доску из бэкапа .kavelo.";
// The extension is spelled out here and in kImportSubtitle, so changing the backup's extension
// means editing both.
inline constexpr std::string_view kChooseFile = "Выбрать файл (.kavelo)";
inline constexpr std::string_view kImport = "Импорт";
// Differs from kImport only by the ellipsis, which is a single character and not three dots.
inline constexpr std::string_view kImporting = "Импорт…";
inline constexpr std::string_view kCreateProject = "Создать проект";
inline constexpr std::string_view kProjectNamePlaceholder = "Project name";
inline constexpr std::string_view kDeleteBoard = "Удалить доску";
// The board's title stands between the two halves of the question.
inline constexpr std::string_view kDeleteQuestionPrefix = "Удалить доску «";
// Starts with the closing quotation mark that matches the opening one at the end of the prefix, so
// the title is added without quotes of its own: "План" gives "Удалить доску «План»? Это действие
// необратимо."
inline constexpr std::string_view kDeleteQuestionSuffix = "»? Это действие необратимо.";
inline constexpr std::string_view kDelete = "Удалить";
inline constexpr std::string_view kRenameProject = "Переименовать проект";
inline constexpr std::string_view kRenameBoard = "Переименовать доску";
inline constexpr std::string_view kProjectName = "Название проекта";
inline constexpr std::string_view kBoardName = "Название доски";
inline constexpr std::string_view kSave = "Сохранить";
inline constexpr std::string_view kSaving = "Сохранение…";
inline constexpr std::string_view kCancel = "Отмена";

}  // namespace kavelo::app::texts::home_dialog
