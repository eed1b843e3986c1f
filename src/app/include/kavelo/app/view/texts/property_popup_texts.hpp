/*
 * Keeps popup titles, slider names, toggle glyphs, task card labels and small marks as views of
 * string literals that stay valid for the whole run. Most are shown unchanged, while a mark such
 * as kCurrentSortMark is put in front of another text. The constants are independent of those in
 * the toolbar's namespace, even where the words match.
 */
#pragma once

#include <string_view>

// Every text the property popups show, in one place: the popups spell none of their own.
namespace kavelo::app::texts::popup {

// Titles.
inline constexpr std::string_view kStrokeTitle = "Обводка";
inline constexpr std::string_view kFillTitle = "Заливка";
// The first "Title" is the heading whose colour is edited; the last one marks this as a popup's
// title, as in the names around it. kTitleFillTitle is built the same way.
inline constexpr std::string_view kTitleColorTitle = "Цвет заголовка";
inline constexpr std::string_view kTitleFillTitle = "Заливка заголовка";
inline constexpr std::string_view kPenTitle = "Перо";
inline constexpr std::string_view kHighlighterTitle = "Маркер";
inline constexpr std::string_view kBrushTitle = "Кисть";
inline constexpr std::string_view kNodeShapeTitle = "Форма узла";
inline constexpr std::string_view kBranchColorTitle = "Цвет ветви";
inline constexpr std::string_view kTaskColorTitle = "Цвет";

// Sliders.
inline constexpr std::string_view kWidthSlider = "Толщина";
inline constexpr std::string_view kOpacitySlider = "Прозрачность";

// Text formats: the letter each toggle shows.
inline constexpr std::string_view kBoldGlyph = "B";
inline constexpr std::string_view kItalicGlyph = "I";
inline constexpr std::string_view kUnderlineGlyph = "U";
inline constexpr std::string_view kStrikethroughGlyph = "S";
inline constexpr std::string_view kErrorGlyph = "~";

// Line ends.
inline constexpr std::string_view kNoArrow = "None";

// Mind-map node shapes.
inline constexpr std::string_view kShapeRounded = "Скруглённый";
inline constexpr std::string_view kShapeRect = "Прямоугольник";
inline constexpr std::string_view kShapeSquare = "Квадрат";
// Means a node drawn without a frame, not a missing node.
inline constexpr std::string_view kShapeNone = "Без рамки";

// Task cards.
inline constexpr std::string_view kLoading = "Загрузка…";
inline constexpr std::string_view kNoTags = "Нет тегов";
// Says that there are no statuses to choose from, whereas kNoStatus describes a card that has none
// assigned.
inline constexpr std::string_view kNoStatuses = "Нет статусов";
inline constexpr std::string_view kNoStatus = "Без статуса";
inline constexpr std::string_view kNoAssignee = "Не назначен";
// The plus and the space are part of the text, here and in kAddTag, so a button that draws its own
// plus would show two.
inline constexpr std::string_view kAddStatus = "+ Добавить статус";
inline constexpr std::string_view kAddTag = "+ Добавить тег";
inline constexpr std::string_view kStatusNamePlaceholder = "Название статуса";
inline constexpr std::string_view kTagNamePlaceholder = "Название тега";
inline constexpr std::string_view kLabelNamePlaceholder = "Название";
inline constexpr std::string_view kChosenMark = "✓";
inline constexpr std::string_view kLabelMenu = "•••";
inline constexpr std::string_view kDeleteLabel = "Удалить";
inline constexpr std::string_view kAddLabel = "Добавить";
inline constexpr std::string_view kCancel = "Отмена";
// A Cyrillic letter that looks like the Latin C. With kDateTo it labels the two ends of a date
// range.
inline constexpr std::string_view kDateFrom = "С";
inline constexpr std::string_view kDateTo = "По";
inline constexpr std::string_view kApplyDates = "Применить";
// Shows the order to type: four digits of the year, two of the month, two of the day, so 9 March
// ends in "-03-09".
inline constexpr std::string_view kDatePlaceholder = "ГГГГ-ММ-ДД";
inline constexpr std::string_view kClearDates = "Очистить";

// Colour picker.
inline constexpr std::string_view kCustomColors = "Пользовательские цвета";

// Layouts.
inline constexpr std::string_view kCurrentSortMark = "● ";
inline constexpr std::string_view kAscending = "Asc";
inline constexpr std::string_view kDescending = "Desc";

}  // namespace kavelo::app::texts::popup
