/*
 * Supplies the bars with fixed labels, sentence templates and one open-ended prefix, all as views
 * of string literals that stay valid for the whole run. Plain labels are shown as they are,
 * templates carry a `{}` to be filled, and the prefix needs text added after it. Some words also
 * occur in other text namespaces as separate constants, so rewording one here leaves the others
 * unchanged.
 */
#pragma once

#include <string_view>

// Every text of the bars around the board: the top bar with its menus, the zoom and participants control, the
// presence line and the timer bar.
namespace kavelo::app::texts::board_bar {

// The objects list: each element kind's name, and the name of an element of no kind.
inline constexpr std::string_view kImage = "Изображение";
inline constexpr std::string_view kVideo = "Видео";
inline constexpr std::string_view kAudio = "Аудио";
inline constexpr std::string_view kPdf = "PDF";
inline constexpr std::string_view kText = "Текст";
inline constexpr std::string_view kShape = "Фигура";
inline constexpr std::string_view kLine = "Линия";
inline constexpr std::string_view kSticker = "Стикер";
inline constexpr std::string_view kFrame = "Фрейм";
inline constexpr std::string_view kTable = "Таблица";
inline constexpr std::string_view kTaskCard = "Карточка";
inline constexpr std::string_view kMindMapNode = "Узел карты";
inline constexpr std::string_view kLayout = "Макет";
inline constexpr std::string_view kFile = "Файл";
// The fallback for an element that matches none of the kinds above. A new kind without its own
// name here would have to be listed under this general word.
inline constexpr std::string_view kObject = "Объект";
// Stored in capitals because byte-wise upper-casing does not work on Cyrillic in UTF-8.
inline constexpr std::string_view kObjectsHeader = "ОБЪЕКТЫ";
inline constexpr std::string_view kNoObjects = "Нет объектов";

// Board settings.
inline constexpr std::string_view kGridType = "Тип сетки";
inline constexpr std::string_view kBackgroundColor = "Цвет фона";
// This and the next two are the choices under kGridType.
inline constexpr std::string_view kNoGrid = "Без сетки";
inline constexpr std::string_view kGridLines = "Линии";
inline constexpr std::string_view kGridDots = "Точки";
inline constexpr std::string_view kStickerAuthors = "Показывать автора стикера";
inline constexpr std::string_view kPrivacyMode = "Режим приватности";
inline constexpr std::string_view kSavePng = "Сохранить как PNG";
inline constexpr std::string_view kSaveJpeg = "Сохранить как JPEG";
inline constexpr std::string_view kExportSvg = "Экспорт в SVG";
inline constexpr std::string_view kExportPdf = "Экспорт в PDF";

// Summoning.
inline constexpr std::string_view kSummonEveryone = "Притянуть всех ко мне";
// The ellipsis announces a further choice, the participant to summon, and not work in progress as
// in "Загрузка…".
inline constexpr std::string_view kSummonParticipant = "Притянуть участника…";
inline constexpr std::string_view kSearchParticipant = "Поиск участника…";
inline constexpr std::string_view kNoParticipantsOnline = "Нет участников онлайн";

// Participants and presence; `{}` is a participant's name or a count.
inline constexpr std::string_view kSomeUser = "пользователь";
// The name goes in unchanged, without Russian case endings: "Анна" gives "Слежу за Анна".
inline constexpr std::string_view kFollowing = "Слежу за {}";
inline constexpr std::string_view kOtherPresenting = "{} ведёт показ";
// Here `{}` is a count, not a name: 3 gives "Вы ведёте показ (3)".
inline constexpr std::string_view kSelfPresenting = "Вы ведёте показ ({})";
inline constexpr std::string_view kZoomReset = "Масштаб 100%";
inline constexpr std::string_view kZoomFit = "Вписать в экран";
inline constexpr std::string_view kShare = "Поделиться";
// Ends with an open bracket and has no `{}`, so the caller appends both the number and the closing
// bracket: "На доске (" + "4" + ")" gives "На доске (4)".
inline constexpr std::string_view kOnBoardPrefix = "На доске (";
inline constexpr std::string_view kEndPresenting = "Завершить показ";
inline constexpr std::string_view kPresent = "Презентовать";
inline constexpr std::string_view kStopFollowing = "Стоп";
inline constexpr std::string_view kFollowAgain = "Вернуться";
inline constexpr std::string_view kNobodyOnline = "Никого онлайн";

// Timer chips.
inline constexpr std::string_view kTenMinutes = "10 мин";
// The chips carry their durations only as words. The time a chip sets or adds is a separate value
// and must be changed together with its text.
inline constexpr std::string_view kFiveMinutes = "5 мин";
inline constexpr std::string_view kThreeMinutes = "3 мин";
// The plus marks time added to the timer, unlike the plain durations above. The unit letters "с"
// and "м" are Cyrillic, so a search for Latin ones misses them.
inline constexpr std::string_view kPlusThirtySeconds = "+30с";
inline constexpr std::string_view kPlusOneMinute = "+1м";
inline constexpr std::string_view kPlusFiveMinutes = "+5м";

}  // namespace kavelo::app::texts::board_bar
