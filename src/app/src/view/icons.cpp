#include "kavelo/app/view/icons.hpp"

#include <string>
#include <unordered_map>

namespace kavelo::app {

std::string_view icon_tooltip(std::string_view icon_document) {
  // Built once: the lookup hashes the document instead of comparing it with every row.
  static const std::unordered_map<std::string_view, std::string_view> kTooltips{
      {icons::kObjectsIcon, "Объекты"},
      {icons::kGearIcon, "Настройки доски"},
      {icons::kSummonIcon, "Призвать к моему виду"},
      {icons::kCursorIcon, "Курсоры участников"},
      {icons::kParticipantsIcon, "Участники"},
      {icons::kReportIcon, "Сообщить о проблеме"},
      {icons::kUndoIcon, "Отменить"},
      {icons::kRedoIcon, "Повторить"},
      {icons::kDeleteIcon, "Удалить"},
      {icons::kLockIcon, "Заблокировать"},
      {icons::kUnlockIcon, "Разблокировать"},
      {icons::kBroadcastIcon, "Транслировать воспроизведение всем"},
      {icons::kGroupIcon, "Сгруппировать"},
      {icons::kUngroupIcon, "Разгруппировать"},
      {icons::kBringForwardIcon, "На передний план"},
      {icons::kSendBackwardIcon, "На задний план"},
      {icons::kMergeCellsIcon, "Объединить ячейки"},
      {icons::kLinkIcon, "Ссылка"},
      {icons::kCopyLinkIcon, "Копировать ссылку на объект"},
      {icons::kDownloadIcon, "Скачать"},
      {icons::kSpreadPagesIcon, "Разложить страницы"},
      {icons::kFillIcon, "Заливка"},
      {icons::kStrokeIcon, "Обводка"},
      {icons::kStyleIcon, "Стиль"},
      {icons::kLineStyleIcon, "Стиль линии"},
      {icons::kTypefaceIcon, "Начертание"},
      {icons::kAlignmentIcon, "Выравнивание"},
      {icons::kVerticalAlignIcon, "Верт. выравнивание"},
      {icons::kLineSpacingIcon, "Межстрочный интервал"},
      {icons::kTextColorIcon, "Цвет текста"},
      {icons::kHighlightIcon, "Выделение текста"},
      {icons::kTextBackgroundIcon, "Фон текста"},
      {icons::kBulletListIcon, "Маркированный список"},
      {icons::kNumberedListIcon, "Нумерованный список"},
  };
  const auto it = kTooltips.find(icon_document);
  return it == kTooltips.end() ? std::string_view{} : it->second;
}

}  // namespace kavelo::app
