#pragma once

#include <string_view>

// Every text of the insert panel, where icons and emoji are picked.
namespace kavelo::app::texts::insert_panel {

inline constexpr std::string_view kIcons = "Иконки";
inline constexpr std::string_view kEmoji = "Эмодзи";
inline constexpr std::string_view kSearch = "Поиск…";
inline constexpr std::string_view kLoading = "Загрузка…";
inline constexpr std::string_view kNothingFound = "Ничего не найдено";

}  // namespace kavelo::app::texts::insert_panel
