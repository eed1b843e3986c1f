/*
 * Finds the tooltip for an icon from the icon's own document text, so a caller that holds only the
 * icon needs no separate identifier. The table is filled on the first call and only read
 * afterwards.
 */
#include "kavelo/app/view/icons.hpp"

#include <string>
#include <unordered_map>

#include "kavelo/app/view/texts/tooltip_texts.hpp"

namespace kavelo::app {

namespace tooltip_texts = texts::tooltip;

// Keys compare by content, not by address, so a copy of an icon document finds the same row. The
// map stores views and owns no text: the constants behind both columns must live as long as the
// program. Each icon document has to differ from the others, since two equal keys would leave just
// one of their rows in the map.
std::string_view icon_tooltip(std::string_view icon_document) {
  // Built once: the lookup hashes the document instead of comparing it with every row.
  static const std::unordered_map<std::string_view, std::string_view> kTooltips{
      {icons::kObjectsIcon, tooltip_texts::kObjects},
      {icons::kGearIcon, tooltip_texts::kBoardSettings},
      {icons::kSummonIcon, tooltip_texts::kSummon},
      {icons::kCursorIcon, tooltip_texts::kCursors},
      {icons::kParticipantsIcon, tooltip_texts::kParticipants},
      {icons::kReportIcon, tooltip_texts::kReport},
      {icons::kUndoIcon, tooltip_texts::kUndo},
      {icons::kRedoIcon, tooltip_texts::kRedo},
      {icons::kDeleteIcon, tooltip_texts::kDelete},
      {icons::kLockIcon, tooltip_texts::kLock},
      {icons::kUnlockIcon, tooltip_texts::kUnlock},
      {icons::kBroadcastIcon, tooltip_texts::kBroadcast},
      {icons::kGroupIcon, tooltip_texts::kGroup},
      {icons::kUngroupIcon, tooltip_texts::kUngroup},
      {icons::kBringForwardIcon, tooltip_texts::kBringForward},
      {icons::kSendBackwardIcon, tooltip_texts::kSendBackward},
      {icons::kMergeCellsIcon, tooltip_texts::kMergeCells},
      {icons::kLinkIcon, tooltip_texts::kLink},
      {icons::kCopyLinkIcon, tooltip_texts::kCopyLink},
      {icons::kDownloadIcon, tooltip_texts::kDownload},
      {icons::kSpreadPagesIcon, tooltip_texts::kSpreadPages},
      {icons::kFillIcon, tooltip_texts::kFill},
      {icons::kStrokeIcon, tooltip_texts::kStroke},
      {icons::kStyleIcon, tooltip_texts::kStyle},
      {icons::kLineStyleIcon, tooltip_texts::kLineStyle},
      {icons::kTypefaceIcon, tooltip_texts::kTypeface},
      {icons::kAlignmentIcon, tooltip_texts::kAlignment},
      {icons::kVerticalAlignIcon, tooltip_texts::kVerticalAlign},
      {icons::kLineSpacingIcon, tooltip_texts::kLineSpacing},
      {icons::kTextColorIcon, tooltip_texts::kTextColor},
      {icons::kHighlightIcon, tooltip_texts::kHighlight},
      {icons::kTextBackgroundIcon, tooltip_texts::kTextBackground},
      {icons::kBulletListIcon, tooltip_texts::kBulletList},
      {icons::kNumberedListIcon, tooltip_texts::kNumberedList},
  };
  const auto it = kTooltips.find(icon_document);
  // An icon without a row gives an empty view rather than an error, so a new icon shows up here as
  // a missing tooltip until it gets its row.
  return it == kTooltips.end() ? std::string_view{} : it->second;
}

}  // namespace kavelo::app
