#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/components/entity_link.hpp"

namespace quillmere::plugins::link {

// Whether the URL begins with "http://" or "https://", byte for byte (a scheme in capitals is not one).
bool is_web_url(std::string_view url);

// What the link renderer compares links with: the open board's origin (scheme, "://" and authority, no
// trailing slash) and id. Either may be absent; while one is, no link counts as a link to the open board.
struct LinkSettings {
  std::optional<std::string> current_origin;
  std::optional<std::string> current_board_id;

  friend bool operator==(const LinkSettings&, const LinkSettings&) = default;
};

// Reads "currentOrigin" and "currentBoardId": each its string value, absent when missing or not a string.
LinkSettings link_settings_from_json(const nlohmann::json& settings);

// The favicon a link's badge shows: absent for a link that is not a web URL, for a link to the open board
// ("<origin>/board/<id>" or "/boards/<id>", any number of slashes before the word, anything after the id
// from its first '/', '?' or '#'), and for a link without a favicon address; else that address.
std::optional<std::string> favicon_url_for(const core::EntityLink& link, const LinkSettings& settings);

}  // namespace quillmere::plugins::link
