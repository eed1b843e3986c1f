/*
 * Checks small lookups and conversions for the views: labels, popup and tooltip positions,
 * percent-encoding, icon texts and fields read from JSON. The tests share no state and most pair
 * an input with its exact result. Input that does not fit is covered as well: an unknown id or a
 * wrong JSON type gives a fallback value, not an error.
 */
#include "kavelo/app/view/labels.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "kavelo/app/view/icons.hpp"
#include "kavelo/app/view/tooltip_placement.hpp"

namespace kavelo::app {
namespace {

TEST(Labels, EachValueHasItsText) {
  EXPECT_EQ(visibility_label(true), "Публичная");
  EXPECT_EQ(visibility_label(false), "Приватная");
  // Link access and member role use the same numbers with different meanings: 2 is an editor for a
  // link but the owner for a member, so the two label functions cannot stand in for each other.
  EXPECT_EQ(link_access_label(0), "Нет доступа");
  EXPECT_EQ(link_access_label(1), "Просмотр");
  EXPECT_EQ(link_access_label(2), "Редактор");
  EXPECT_EQ(member_role_label(0), "Просмотр");
  EXPECT_EQ(member_role_label(1), "Редактор");
  EXPECT_EQ(member_role_label(2), "Владелец");
  EXPECT_EQ(sort_order_label(BoardSort::NewestFirst), "Сначала новые");
  EXPECT_EQ(sort_order_label(BoardSort::ByName), "По имени");
  EXPECT_EQ(sort_order_label(BoardSort::OldestFirst), "Сначала старые");
  EXPECT_EQ(project_option_label(ProjectChoice{"p1", "Маркетинг"}), "Маркетинг");
}

TEST(FontFamilyLabel, EveryOfferedIdHasItsFamilyAndUnknownIsRoboto) {
  // Ids must match exactly, letter case included, so "Comic-Sans-MS" falls back to Roboto just as
  // an unknown or empty id does.
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"roboto", "Roboto"},
      {"noto-sans", "Noto Sans"},
      {"times", "Times"},
      {"source-code-pro", "Source Code Pro"},
      {"roboto-condensed", "Roboto Condensed"},
      {"inter", "Inter"},
      {"open-sans", "Open Sans"},
      {"montserrat", "Montserrat"},
      {"oswald", "Oswald"},
      {"shantell-sans", "Shantell Sans"},
      {"comic-sans-ms", "Comic Sans MS"},
      {"arial", "Roboto"},
      {"", "Roboto"},
      {"Comic-Sans-MS", "Roboto"},
  };
  for (const auto& [id, family] : rows) EXPECT_EQ(font_family_label(id), family) << id;
  EXPECT_EQ(std::size(kFontIds), 11U);
  EXPECT_EQ(kFontIds[10], "comic-sans-ms");
}

TEST(PopupLeft, ClampsIntoTheWindowLessThePopupWidth) {
  struct Row {
    float window, wanted, left;
  };
  // The left edge is kept between 8 and the window width less 240: 1280 - 240 = 1040. In a 200
  // wide window that upper limit is -40, and the minimum of 8 wins. At 248 both limits meet at 8.
  const Row rows[] = {
      {1280, 100, 100}, {1280, 1200, 1040}, {1280, 1040, 1040}, {1280, 2, 8}, {1280, -50, 8},
      {200, 0, 8},      {200, 100, 8},      {200, 500, 8},      {248, 30, 8},
  };
  for (const Row& row : rows) EXPECT_EQ(popup_left(row.window, row.wanted), row.left) << row.window << " " << row.wanted;
}

TEST(PercentEncode, KeepsUnreservedAndEscapesTheRest) {
  EXPECT_EQ(percent_encode_char(' '), "%20");
  EXPECT_EQ(percent_encode_char('~'), "~");
  EXPECT_EQ(percent_encode_char('a'), "a");
  EXPECT_EQ(percent_encode_char('Z'), "Z");
  EXPECT_EQ(percent_encode_char('7'), "7");
  EXPECT_EQ(percent_encode_char('/'), "%2F");
  EXPECT_EQ(percent_encode_char(0xFF), "%FF");
  EXPECT_EQ(percent_encode_char(0x00), "%00");
  // Encoding works byte by byte: "ж" is D0 B6 in UTF-8 and so gives two escapes, each with two
  // upper-case digits.
  EXPECT_EQ(percent_encode("ж-1"), "%D0%B6-1");
}

TEST(ReadSessionIdField, OnlyAStringGivesAValue) {
  EXPECT_EQ(read_session_id_field(nlohmann::json{{"sessionId", "s-1"}}), "s-1");
  // A field that is present but empty is still a value. Callers can tell it from nullopt, which
  // stands for a missing field, another type or JSON that is not an object.
  EXPECT_EQ(read_session_id_field(nlohmann::json{{"sessionId", ""}}), "");
  EXPECT_EQ(read_session_id_field(nlohmann::json{{"sessionId", 5}}), std::nullopt);
  EXPECT_EQ(read_session_id_field(nlohmann::json{{"sessionId", nullptr}}), std::nullopt);
  EXPECT_EQ(read_session_id_field(nlohmann::json{{"other", "x"}}), std::nullopt);
  EXPECT_EQ(read_session_id_field(nlohmann::json::array({"sessionId"})), std::nullopt);
}

TEST(JsonNumberAsF32, NumbersNarrowOthersAreZero) {
  // Text is not parsed, so "42" reads as 0, the same as a missing field. 1e300 does not fit a
  // float and comes out as infinity instead of being clamped, so callers can receive a value that
  // is not finite.
  const nlohmann::json event{{"worldX", 12.5}, {"worldY", -3}, {"text", "42"}, {"big", 1e300}};
  EXPECT_FLOAT_EQ(json_number_as_f32(event, "worldX"), 12.5F);
  EXPECT_FLOAT_EQ(json_number_as_f32(event, "worldY"), -3.0F);
  EXPECT_EQ(json_number_as_f32(event, "text"), 0.0F);
  EXPECT_EQ(json_number_as_f32(event, "missing"), 0.0F);
  EXPECT_TRUE(std::isinf(json_number_as_f32(event, "big")));
  EXPECT_EQ(json_number_as_f32(nlohmann::json(3), "worldX"), 0.0F);
}

TEST(IconTooltip, WholeDocumentsFindTheirTextAndNearMissesNone) {
  EXPECT_EQ(icon_tooltip(icons::kGearIcon), "Настройки доски");
  EXPECT_EQ(icon_tooltip(icons::kNumberedListIcon), "Нумерованный список");
  // An icon without a text gives the same empty string as an unknown document.
  EXPECT_EQ(icon_tooltip(icons::kCloseIcon), "");
  std::string one_off(icons::kGearIcon);
  // Changing one character near the end keeps the length and the beginning intact, so only a
  // comparison of the whole document notices it.
  one_off[one_off.size() - 7] = 'X';
  EXPECT_EQ(icon_tooltip(one_off), "");
  EXPECT_EQ(icon_tooltip(std::string(icons::kGearIcon) + " "), "");
  EXPECT_EQ(icon_tooltip(""), "");
}

// The first case works out as x = 100 + 16 - 40 = 76 and y = 10 + 32 + 6 = 48. At the right edge
// the centred x would be 1210 and is cut to 1280 - 120 - 5 = 1155; at the bottom 806 is cut to 800
// - 24 - 5 = 771. For a tooltip wider than the window the right limit is negative, so the left
// margin of 5 has to be applied last.
TEST(TooltipPosition, CentredBelowOrBesideAndKeptInside) {
  const Size window{1280, 800};
  // Below a 32 × 32 control at (100, 10): centred, 6 below.
  EXPECT_EQ(tooltip_position({100, 10}, {32, 32}, {80, 24}, window, TooltipSide::Below), (Point{76, 48}));
  // Beside it for the palette: 6 to the right, centred vertically.
  EXPECT_EQ(tooltip_position({10, 100}, {32, 32}, {80, 24}, window, TooltipSide::Right), (Point{48, 104}));
  // Near the right edge it moves left to stay 5 inside.
  EXPECT_EQ(tooltip_position({1260, 10}, {20, 20}, {120, 24}, window, TooltipSide::Below), (Point{1155, 36}));
  // Near the left and bottom edges.
  EXPECT_EQ(tooltip_position({0, 780}, {20, 20}, {120, 24}, window, TooltipSide::Below), (Point{5, 771}));
  // Larger than the window: keeps to the left edge.
  EXPECT_EQ(tooltip_position({0, 0}, {20, 20}, {2000, 24}, window, TooltipSide::Below).x, 5);
}

}  // namespace
}  // namespace kavelo::app
