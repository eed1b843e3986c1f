/*
 * Collects the wording that the home screen's pages and items draw on, as views of string literals
 * that stay valid for the whole run. Page titles, buttons and empty-list messages are complete
 * texts, while the item prefixes are joined with a value when an item is built. Several words
 * appear twice under different names, once as a prefix and once as a column heading, because the
 * two differ by a trailing space.
 */
#pragma once

#include <string_view>

// Every text of the home screen: its side bar and account menu, the dashboard, boards and projects pages, their
// board and project items, sorting and filters.
namespace kavelo::app::texts::home {

// Side bar, search and account menu.
inline constexpr std::string_view kDashboard = "Главная";
inline constexpr std::string_view kBoards = "Доски";
inline constexpr std::string_view kProjects = "Проекты";
inline constexpr std::string_view kSearch = "Поиск по доскам или проектам";
inline constexpr std::string_view kAccountSettings = "Настройки аккаунта";
inline constexpr std::string_view kSignOut = "Выйти";
inline constexpr std::string_view kGuest = "Гость";

// The menus of a board or project.
inline constexpr std::string_view kRename = "Переименовать";
inline constexpr std::string_view kExport = "Экспорт";
inline constexpr std::string_view kShare = "Поделиться";
inline constexpr std::string_view kDelete = "Удалить";
// Forms a pair with kAddFavorite: this one fits a board that is already a favourite, the other a
// board that is not.
inline constexpr std::string_view kRemoveFavorite = "Убрать из избранного";
inline constexpr std::string_view kAddFavorite = "В избранное";

// Dashboard.
inline constexpr std::string_view kDashboardSubtitle = "Ваши доски и проекты с первого взгляда.";
inline constexpr std::string_view kRecent = "Недавние";
inline constexpr std::string_view kRecentSubtitle = "Быстрый доступ к последним доскам";
// Tells the user to mark a board with a star, so it must be reworded if the favourite control
// stops being a star.
inline constexpr std::string_view kNoFavorites =
    "Нет избранных досок. Отметьте доску звёздочкой, чтобы она появилась здесь.";
inline constexpr std::string_view kFavorites = "Избранное";
inline constexpr std::string_view kFavoritesSubtitle = "Самые важные доски — всегда под рукой";
inline constexpr std::string_view kRecentProjects = "Недавние проекты";
inline constexpr std::string_view kRecentProjectsSubtitle = "Ваши последние проекты";

// Boards and projects pages.
inline constexpr std::string_view kBoardsSubtitle = "Доски в вашем пространстве.";
inline constexpr std::string_view kImport = "Импорт";
inline constexpr std::string_view kCreateBoard = "Создать доску";
inline constexpr std::string_view kSorting = "Сортировка";
inline constexpr std::string_view kProject = "Проект";
// For an empty list of boards in general; kNoProjectBoards is its counterpart for a single project
// that has none.
inline constexpr std::string_view kNoBoards = "Досок нет";
inline constexpr std::string_view kProjectsSubtitle = "Проекты, которые вы создали или в которых состоите.";
inline constexpr std::string_view kCreateProject = "Создать проект";
inline constexpr std::string_view kNoProjects = "Проектов нет";
inline constexpr std::string_view kProjectBoards = "Доски проекта";
inline constexpr std::string_view kNoProjectBoards = "В этом проекте нет досок";
inline constexpr std::string_view kAllBoards = "Все доски";

// Sort orders.
inline constexpr std::string_view kNewestFirst = "Сначала новые";
inline constexpr std::string_view kByName = "По имени";
inline constexpr std::string_view kOldestFirst = "Сначала старые";

// Board and project items: a date or a name follows each prefix.
inline constexpr std::string_view kCreatedPrefix = "Создано ";
inline constexpr std::string_view kOwnerPrefix = "Владелец ";
inline constexpr std::string_view kChangedPrefix = "Изменено ";
// Equals kOwnerPrefix followed by kYou, written out as one text. The three are not derived from
// each other, so a change to either part must be repeated here.
inline constexpr std::string_view kOwnedByYou = "Владелец You";
inline constexpr std::string_view kYou = "You";
inline constexpr std::string_view kNameColumn = "Название";
// The bare word without the trailing space of kOwnerPrefix, since nothing follows a column
// heading; kChangedColumn and kChangedPrefix differ in the same way.
inline constexpr std::string_view kOwnerColumn = "Владелец";
inline constexpr std::string_view kChangedColumn = "Изменено";
inline constexpr std::string_view kActionsColumn = "Действия";
// Feminine, like kPrivate, to agree with "доска". For a project, which is masculine in Russian,
// the form would be "Публичный".
inline constexpr std::string_view kPublic = "Публичная";
inline constexpr std::string_view kPrivate = "Приватная";

}  // namespace kavelo::app::texts::home
