/*
 * Supplies the Russian hover texts for the board's top bar and property toolbar as inline
 * compile-time constants. Each is a view over a literal with static storage, so it can be passed
 * around and stored freely. There is no lookup or fallback here: code picks a text by naming its
 * constant.
 */
#pragma once

#include <string_view>

// The tooltips of the board's icon buttons, one per icon.
namespace kavelo::app::texts::tooltip {

// Top bar.
inline constexpr std::string_view kObjects = "Объекты";
inline constexpr std::string_view kBoardSettings = "Настройки доски";
// Worded from the presser's side: "my view" is the view of whoever uses the button.
inline constexpr std::string_view kSummon = "Призвать к моему виду";
inline constexpr std::string_view kCursors = "Курсоры участников";
inline constexpr std::string_view kParticipants = "Участники";
inline constexpr std::string_view kReport = "Сообщить о проблеме";
inline constexpr std::string_view kUndo = "Отменить";
inline constexpr std::string_view kRedo = "Повторить";

// Property toolbar.
inline constexpr std::string_view kDelete = "Удалить";
// Locking and unlocking have separate texts, as do grouping and ungrouping, so the caller has to
// choose the one that fits.
inline constexpr std::string_view kLock = "Заблокировать";
inline constexpr std::string_view kUnlock = "Разблокировать";
inline constexpr std::string_view kBroadcast = "Транслировать воспроизведение всем";
inline constexpr std::string_view kGroup = "Сгруппировать";
inline constexpr std::string_view kUngroup = "Разгруппировать";
inline constexpr std::string_view kBringForward = "На передний план";
inline constexpr std::string_view kSendBackward = "На задний план";
inline constexpr std::string_view kMergeCells = "Объединить ячейки";
inline constexpr std::string_view kLink = "Ссылка";
// Spells out "to the object" to stay distinct from the plain "link" text above.
inline constexpr std::string_view kCopyLink = "Копировать ссылку на объект";
inline constexpr std::string_view kDownload = "Скачать";
inline constexpr std::string_view kSpreadPages = "Разложить страницы";
inline constexpr std::string_view kFill = "Заливка";
inline constexpr std::string_view kStroke = "Обводка";
inline constexpr std::string_view kStyle = "Стиль";
inline constexpr std::string_view kLineStyle = "Стиль линии";
// The Russian word means a font's weight or slant, not its family, so it is narrower than the
// constant's name.
inline constexpr std::string_view kTypeface = "Начертание";
inline constexpr std::string_view kAlignment = "Выравнивание";
inline constexpr std::string_view kVerticalAlign = "Верт. выравнивание";
inline constexpr std::string_view kLineSpacing = "Межстрочный интервал";
inline constexpr std::string_view kTextColor = "Цвет текста";
inline constexpr std::string_view kHighlight = "Выделение текста";
inline constexpr std::string_view kTextBackground = "Фон текста";
inline constexpr std::string_view kBulletList = "Маркированный список";
inline constexpr std::string_view kNumberedList = "Нумерованный список";

}  // namespace kavelo::app::texts::tooltip
