/*
 * Provides the wording for inviting people, the public link, the embed code and the member list,
 * as views of string literals valid for the whole run. The role names serve several pick lists, so
 * rewording one changes it wherever it is used.
 */
#pragma once

#include <string_view>

// Every text the share dialog shows, in one place.
namespace kavelo::app::texts::share {

inline constexpr std::string_view kTitle = "Поделиться доской";
inline constexpr std::string_view kInvitePlaceholder = "Email или имя пользователя...";
inline constexpr std::string_view kInviteWithRole = "Пригласить с доступом";
inline constexpr std::string_view kPublicLinkAccess = "Доступ по публичной ссылке";
inline constexpr std::string_view kPublicLinkHint = "Любой у кого есть ссылка получит доступ";
inline constexpr std::string_view kCopyPublicLink = "Копировать публичную ссылку";
// The one confirmation for both copy buttons, replacing their own texts for a while after copying.
inline constexpr std::string_view kCopied = "Скопировано!";
inline constexpr std::string_view kEmbed = "Встроить на сайт";
// Names the action and not the state: shown while the section is closed, with kHideEmbed while it
// is open.
inline constexpr std::string_view kShowEmbed = "Показать";
inline constexpr std::string_view kHideEmbed = "Скрыть";
// The angle brackets are meant to be read by the user, so a widget that interprets markup needs
// them escaped.
inline constexpr std::string_view kEmbedHint = "Код <iframe> для просмотра доски на другом сайте";
inline constexpr std::string_view kCopyEmbedCode = "Копировать код";
inline constexpr std::string_view kCreatingEmbed = "Создание…";
inline constexpr std::string_view kCreateEmbed = "Создать код для встраивания";
// The two literals join into one string. The space before the first closing quote keeps the last
// two words apart.
inline constexpr std::string_view kEmbedNote =
    "Любой, у кого есть код, сможет просматривать доску — даже приватную. Отзыв кода отключит все встроенные "
    "копии.";
inline constexpr std::string_view kMembers = "Участники";
inline constexpr std::string_view kNoMembers = "Нет участников";

// Link access and member roles.
inline constexpr std::string_view kNoAccess = "Нет доступа";
inline constexpr std::string_view kViewer = "Просмотр";
inline constexpr std::string_view kEditor = "Редактор";
inline constexpr std::string_view kOwner = "Владелец";

}  // namespace kavelo::app::texts::share
