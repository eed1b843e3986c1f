/*
 * Gives the page its wording as compile-time string views, so a label can be reworded here without
 * touching the code that lays it out. The views point at string literals, which live as long as
 * the program, so they can be stored or passed on without copying.
 */
#pragma once

#include <string_view>

// Every text of the account settings page and of its status lines.
namespace kavelo::app::texts::account {

inline constexpr std::string_view kTitle = "Аккаунт";
inline constexpr std::string_view kSubtitle = "Управление профилем и настройками безопасности.";
inline constexpr std::string_view kAvatar = "Аватар";
inline constexpr std::string_view kAvatarHint = "Нажмите на аватар, чтобы загрузить новое фото.";
// The formats and the size are plain words in the literal. A change to what the upload accepts has
// to be repeated here by hand.
inline constexpr std::string_view kAvatarFormats = "JPG, PNG или GIF. Макс. 5MB.";
inline constexpr std::string_view kProfile = "Профиль";
inline constexpr std::string_view kProfileHint = "Обновите личную информацию.";
inline constexpr std::string_view kDisplayName = "Отображаемое имя";
inline constexpr std::string_view kFirstName = "Имя";
inline constexpr std::string_view kLastName = "Фамилия";
inline constexpr std::string_view kSave = "Сохранить";
// The progress form of kSave, as kChanging is of kChangePassword.
inline constexpr std::string_view kSaving = "Сохранение…";
inline constexpr std::string_view kPassword = "Пароль";
inline constexpr std::string_view kPasswordHint = "Смените пароль.";
inline constexpr std::string_view kCurrentPassword = "Текущий пароль";
inline constexpr std::string_view kNewPassword = "Новый пароль";
inline constexpr std::string_view kRepeatPassword = "Повторите новый пароль";
inline constexpr std::string_view kChangePassword = "Изменить пароль";
inline constexpr std::string_view kChanging = "Изменение…";

// Status lines.
inline constexpr std::string_view kSaved = "Сохранено";
inline constexpr std::string_view kPasswordChanged = "Пароль изменён";
// The 8 is typed into the text, so it must be kept equal to the minimum length that the password
// check uses.
inline constexpr std::string_view kPasswordTooShort = "Пароль не короче 8 символов";
inline constexpr std::string_view kPasswordsDiffer = "Пароли не совпадают";

}  // namespace kavelo::app::texts::account
