#pragma once

#include <string_view>

// Every text of the property toolbar over the selection, beside its tooltips.
namespace kavelo::app::texts::property_toolbar {

// A font that is still loading: the short mark on the toolbar and the one after its name in the font menu.
inline constexpr std::string_view kFontLoading = "загрузка…";
inline constexpr std::string_view kFontMenuLoading = "{}  · загрузка…";

// A line's arrow ends, as the toolbar names them.
inline constexpr std::string_view kArrowsBoth = "Both";
inline constexpr std::string_view kArrowEnd = "End";
inline constexpr std::string_view kArrowStart = "Start";
inline constexpr std::string_view kNoArrows = "None";

// The link editor.
inline constexpr std::string_view kLinkPlaceholder = "https://...";
inline constexpr std::string_view kSaveLink = "Сохранить";
inline constexpr std::string_view kRemoveLink = "Удалить";

}  // namespace kavelo::app::texts::property_toolbar
