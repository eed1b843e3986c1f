/*
 * Holds the atlases of both kinds, the load state of each key and the queue of requested fonts,
 * and decides which font and style a piece of text is really drawn with. It fetches nothing
 * itself: request_font queues an id, the load tasks take the queue, mark keys as loading, and
 * later store an atlas or record a failure. Storing an atlas erases its load state, so a state
 * entry means a load that is running or has failed. Queries about drawing first go through
 * resolve_font_key, while the plain atlas and state lookups use the exact key they are given.
 */
#include "quillmere/plugins/text/fonts/font_loader.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include "quillmere/plugins/text/fonts/font_scale.hpp"

namespace quillmere::plugins::text {
namespace {

// The style has a file name of its own (Regular always has).
bool declares(const FontInfo& font, FontStyle style) {
  switch (style) {
    case FontStyle::Regular:
      return true;
    case FontStyle::Bold:
      return font.variants.bold.has_value();
    case FontStyle::Italic:
      return font.variants.italic.has_value();
    case FontStyle::BoldItalic:
      return font.variants.bold_italic.has_value();
  }
  return false;
}

// The pointer leads into the map itself, so it must not be kept past a change that removes or
// replaces the entry. A missing key gives null.
template <typename T>
const T* find_in(const FontKeyMap<T>& map, std::string_view font_id, FontStyle style) {
  const auto found = map.find(FontKeyView(font_id, style));
  return found == map.end() ? nullptr : &found->second;
}

// A null state means that no load is on record, so it counts as neither loading nor failed.
bool is_loading(const AtlasLoadState* state) { return state && std::holds_alternative<AtlasLoading>(*state); }
bool is_failed(const AtlasLoadState* state) { return state && std::holds_alternative<AtlasFailed>(*state); }

}  // namespace

// For one id the styles give different sums, and XOR with the same id keeps them different, so the
// styles of one font never share a full hash value.
std::size_t FontKeyHash::operator()(FontKeyView key) const noexcept {
  const std::size_t id = std::hash<std::string_view>{}(key.font_id);
  return id ^ (static_cast<std::size_t>(key.style) + 0x9e3779b97f4a7c15ULL + (id << 6) + (id >> 2));
}

FontLoader::FontLoader() : base_path_(kFontBasePath) { config_.default_font = initial_default_font; }

// Setting has_config_ switches on the fallbacks in resolve_font_key; before that, ids and styles
// pass through it unchanged.
FontLoader::FontLoader(FontConfig config, std::string base_path)
    : config_(std::move(config)), base_path_(std::move(base_path)), has_config_(true) {}

// Falls back in two steps, first the font and then the style, and never returns to the first. If a
// listed font declares no Bold, asking for Bold gives its Regular. The returned id is a view of
// either the caller's text or config_.default_font, so it must be copied if it has to outlive
// them.
FontKeyView FontLoader::resolve_font_key(std::string_view font_id, FontStyle style) const {
  if (!has_config_) return {font_id, style};
  const FontInfo* font = find_font(config_.fonts, font_id);
  // A failed Regular gives up the whole font, because Regular is what its other styles fall back
  // to.
  if (!font || failed(font_id, FontStyle::Regular)) {
    font_id = config_.default_font;
    font = find_font(config_.fonts, font_id);
    // Even an unlisted default font is returned by name, which is why callers look the id up again
    // and handle null.
    if (!font) return {font_id, FontStyle::Regular};
  }
  if (!declares(*font, style) || failed(font_id, style)) style = FontStyle::Regular;
  return {font_id, style};
}

bool FontLoader::both_atlases(FontKeyView key) const {
  return sdf_atlases_.find(key) != sdf_atlases_.end() && vector_atlases_.find(key) != vector_atlases_.end();
}

// Judges the font that would be drawn, so an unlisted id is ready as soon as the default font is.
bool FontLoader::font_ready(std::string_view font_id) const {
  const std::string_view drawn = resolve_font_key(font_id, FontStyle::Regular).font_id;
  const FontInfo* font = find_font(config_.fonts, drawn);
  if (!font) return false;
  for (FontStyle style : {FontStyle::Regular, FontStyle::Bold, FontStyle::Italic, FontStyle::BoldItalic}) {
    // Resolving each declared style again lets a failed one count as Regular. A font whose Bold
    // failed is therefore ready once its remaining styles have both atlases, instead of waiting
    // forever.
    if (declares(*font, style) && !both_atlases(resolve_font_key(drawn, style))) return false;
  }
  return true;
}

bool FontLoader::style_ready(std::string_view font_id, FontStyle style) const {
  const FontKeyView key = resolve_font_key(font_id, style);
  const FontInfo* font = find_font(config_.fonts, key.font_id);
  if (!font) return false;
  return both_atlases({key.font_id, declares(*font, key.style) ? key.style : FontStyle::Regular});
}

// Queues the font that will be drawn rather than the one asked for, once per id until the queue is
// taken.
void FontLoader::request_font(std::string_view font_id) {
  if (font_ready(font_id)) return;
  const std::string_view wanted = resolve_font_key(font_id, FontStyle::Regular).font_id;
  // With a configuration this can hold only for the default font, since any other font with a
  // failed Regular has already been replaced by it. Without the check it would be queued again on
  // later calls.
  if (failed(wanted, FontStyle::Regular)) return;
  if (std::find(pending_requests_.begin(), pending_requests_.end(), wanted) != pending_requests_.end()) return;
  pending_requests_.emplace_back(wanted);
}

// Picks a style whose SDF atlas is already loaded, so text can be drawn while other styles are on
// their way. It does not switch fonts: the id should already be resolved, and an unlisted one
// gives Regular.
FontStyle FontLoader::resolve_font_style(std::string_view font_id, bool bold, bool italic) const {
  const FontInfo* font = find_font(config_.fonts, font_id);
  if (!font) return FontStyle::Regular;
  const auto usable = [&](FontStyle style) { return declares(*font, style) && sdf_atlas_loaded(font_id, style); };
  const FontStyle asked = font_style(bold, italic);
  if (usable(asked)) return asked;
  // Only bold italic has halfway choices, Bold before Italic. With just Regular and Italic loaded,
  // bold italic gives Italic, while plain bold gives Regular.
  if (!(bold && italic)) return FontStyle::Regular;
  if (usable(FontStyle::Bold)) return FontStyle::Bold;
  if (usable(FontStyle::Italic)) return FontStyle::Italic;
  return FontStyle::Regular;
}

FontMetrics FontLoader::font_metrics_for(std::string_view font_id, bool bold, bool italic) const {
  const std::string_view drawn = resolve_font_key(font_id, FontStyle::Regular).font_id;
  // The font has to be settled before the style, because resolve_font_style looks only at the id
  // it is given and knows nothing of the default font.
  const FontKeyView key = resolve_font_key(drawn, resolve_font_style(drawn, bold, italic));
  const SdfAtlas* atlas = sdf_atlas_for(key.font_id, key.style);
  // Layout divides by the cap height, so an atlas without a usable one gives the defaults as a whole.
  if (!atlas || !std::isfinite(atlas->cap_height) || atlas->cap_height <= 0.0f) return FontMetrics{};
  // The values are matched by position, so their order must follow the members of FontMetrics.
  return FontMetrics{atlas->cap_height,         atlas->ascent,
                     atlas->descent,            atlas->underline_position,
                     atlas->underline_thickness, atlas->strikeout_position,
                     atlas->strikeout_thickness, atlas->space_advance};
}

float FontLoader::atlas_metric_ratio(std::string_view font_id, bool bold, bool italic) const {
  const std::string_view drawn = resolve_font_key(font_id, FontStyle::Regular).font_id;
  const FontKeyView key = resolve_font_key(drawn, resolve_font_style(drawn, bold, italic));
  const SdfAtlas* sdf = sdf_atlas_for(key.font_id, key.style);
  const VectorAtlas* vector = vector_atlas_for(key.font_id, key.style);
  // Until both atlases are there, a ratio of 1 leaves sizes unchanged.
  if (!sdf || !vector) return 1.0f;
  return sdf_to_vector_size_ratio(*sdf, *vector);
}

float FontLoader::pair_keyed_cache_get(const SdfAtlas& atlas, char32_t left, char32_t right) {
  return text::pair_kerning(atlas, left, right);
}

const SdfAtlas* FontLoader::sdf_atlas_for(std::string_view font_id, FontStyle style) const {
  return find_in(sdf_atlases_, font_id, style);
}

const VectorAtlas* FontLoader::vector_atlas_for(std::string_view font_id, FontStyle style) const {
  return find_in(vector_atlases_, font_id, style);
}

bool FontLoader::fonts_loading() const {
  const auto any_loading = [](const FontKeyMap<AtlasLoadState>& states) {
    return std::any_of(states.begin(), states.end(), [](const auto& entry) { return is_loading(&entry.second); });
  };
  return any_loading(sdf_states_) || any_loading(vector_states_);
}

// Returns copies of the keys, so the caller may change states while walking the result.
std::vector<FontKey> FontLoader::loading_keys(AtlasKind kind) const {
  std::vector<FontKey> keys;
  for (const auto& [key, state] : states(kind)) {
    if (is_loading(&state)) keys.push_back(key);
  }
  return keys;
}

// Null means either never started or already stored, so a caller that must tell these apart has to
// check for the atlas as well.
const AtlasLoadState* FontLoader::load_state(AtlasKind kind, std::string_view font_id, FontStyle style) const {
  return find_in(states(kind), font_id, style);
}

bool FontLoader::sdf_loading(std::string_view font_id, FontStyle style) const {
  return is_loading(load_state(AtlasKind::Sdf, font_id, style));
}
bool FontLoader::vector_loading(std::string_view font_id, FontStyle style) const {
  return is_loading(load_state(AtlasKind::Vector, font_id, style));
}
bool FontLoader::sdf_failed(std::string_view font_id, FontStyle style) const {
  return is_failed(load_state(AtlasKind::Sdf, font_id, style));
}
bool FontLoader::vector_failed(std::string_view font_id, FontStyle style) const {
  return is_failed(load_state(AtlasKind::Vector, font_id, style));
}

// Overwrites whatever state the key had; an owning copy of the id is built only for a new entry.
void FontLoader::set_state(AtlasKind kind, std::string_view font_id, FontStyle style, AtlasLoadState state) {
  auto& map = states(kind);
  if (auto found = map.find(FontKeyView(font_id, style)); found != map.end()) {
    found->second = std::move(state);
  } else {
    map.emplace(FontKey{std::string(font_id), style}, std::move(state));
  }
}

void FontLoader::mark_sdf_loading(std::string_view font_id, FontStyle style) {
  set_state(AtlasKind::Sdf, font_id, style, AtlasLoading{});
}
void FontLoader::mark_vector_loading(std::string_view font_id, FontStyle style) {
  set_state(AtlasKind::Vector, font_id, style, AtlasLoading{});
}
// The failure stays on record, and since start_font_loads skips keys that have a state, the key is
// not loaded again from there.
void FontLoader::record_failure(AtlasKind kind, std::string_view font_id, FontStyle style, std::string message) {
  set_state(kind, font_id, style, AtlasFailed{std::move(message)});
}

void FontLoader::store_sdf_atlas(std::string_view font_id, FontStyle style, SdfAtlas atlas) {
  sdf_atlases_.insert_or_assign(FontKey{std::string(font_id), style}, std::move(atlas));
  // An entry left behind would keep fonts_loading true after the atlas has arrived.
  if (auto found = sdf_states_.find(FontKeyView(font_id, style)); found != sdf_states_.end()) sdf_states_.erase(found);
}

void FontLoader::store_vector_atlas(std::string_view font_id, FontStyle style, VectorAtlas atlas) {
  vector_atlases_.insert_or_assign(FontKey{std::string(font_id), style}, std::move(atlas));
  if (auto found = vector_states_.find(FontKeyView(font_id, style)); found != vector_states_.end()) {
    vector_states_.erase(found);
  }
}

std::vector<FontKey> FontLoader::loaded_keys(AtlasKind kind) const {
  std::vector<FontKey> keys;
  // Generic because the two maps hold different atlas types.
  const auto collect = [&](const auto& atlases) {
    keys.reserve(atlases.size());
    for (const auto& [key, atlas] : atlases) keys.push_back(key);
  };
  if (kind == AtlasKind::Sdf) {
    collect(sdf_atlases_);
  } else {
    collect(vector_atlases_);
  }
  return keys;
}

}  // namespace quillmere::plugins::text
