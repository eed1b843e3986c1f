#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "quillmere/core/ecs/borrow.hpp"
#include "quillmere/plugins/text/fonts/font_config.hpp"
#include "quillmere/plugins/text/fonts/font_metrics.hpp"
#include "quillmere/plugins/text/fonts/font_source.hpp"
#include "quillmere/plugins/text/fonts/sdf_atlas.hpp"
#include "quillmere/plugins/text/fonts/vector_atlas.hpp"

namespace quillmere::plugins::text {

// Atlases and load states are keyed by a font id and a style; ids compare byte for byte.
struct FontKey {
  std::string font_id;
  FontStyle style = FontStyle::Regular;

  friend bool operator==(const FontKey&, const FontKey&) = default;
};

// A key without its own copy of the id, for lookups.
struct FontKeyView {
  std::string_view font_id;
  FontStyle style = FontStyle::Regular;

  FontKeyView(std::string_view id, FontStyle s) : font_id(id), style(s) {}
  FontKeyView(const FontKey& key) : font_id(key.font_id), style(key.style) {}  // NOLINT: a view of the key
};

struct FontKeyHash {
  using is_transparent = void;
  std::size_t operator()(FontKeyView key) const noexcept;
  std::size_t operator()(const FontKey& key) const noexcept { return (*this)(FontKeyView(key)); }
};

struct FontKeyEqual {
  using is_transparent = void;
  bool operator()(FontKeyView a, FontKeyView b) const noexcept {
    return a.style == b.style && a.font_id == b.font_id;
  }
};

template <typename T>
using FontKeyMap = std::unordered_map<FontKey, T, FontKeyHash, FontKeyEqual>;
using FontKeySet = std::unordered_set<FontKey, FontKeyHash, FontKeyEqual>;

// The state of a key that has neither loaded nor never been asked for; a loaded key has its atlas and no
// state.
struct AtlasLoading {
  friend bool operator==(const AtlasLoading&, const AtlasLoading&) = default;
};
struct AtlasFailed {
  std::string message;
  friend bool operator==(const AtlasFailed&, const AtlasFailed&) = default;
};
using AtlasLoadState = std::variant<AtlasLoading, AtlasFailed>;

enum class AtlasKind { Sdf, Vector };

// The glyph atlases of every font and style while a board is open: text layout asks whether a font is
// ready, which style and which line metrics to use, and registers requests for fonts it lacks; the loads
// (font_loads.hpp) put finished atlases or failure texts back.
//
// Until the font configuration has arrived nothing is listed, so nothing is ready and requests are kept
// only until the configuration replaces the store. Once it is in, resolve_font_key maps what cannot be
// drawn to what can: a failed or undeclared style to its font's Regular, an unlisted font or one whose
// Regular failed to the default font. Readiness, metrics, the size ratio and requests go through it, so
// text of a font that will never load is drawn with the default font instead of never.
// It is the font source that text layout and the panels read.
class FontLoader final : public FontSource {
 public:
  static constexpr std::string_view type_name = "quillmere_plugin_text_element::font_loader::FontLoader";
  static constexpr std::string_view initial_default_font = "roboto";

  // The initial store: no fonts listed, default font "roboto", no configuration yet.
  FontLoader();
  // The store of a loaded configuration: its fonts, nothing requested, loaded or loading.
  FontLoader(FontConfig config, std::string base_path);

  const FontConfig& config() const { return config_; }
  const std::string& base_path() const { return base_path_; }
  bool has_config() const { return has_config_; }

  // ---- Text layout ----

  // The configuration's default font ("roboto" before it has arrived).
  std::string_view default_font_id() const override { return config_.default_font; }

  // The font's Regular and every declared style have both atlases (through resolve_font_key).
  bool font_ready(std::string_view font_id) const override;
  // The style (Regular when the font does not declare it) has both atlases (through resolve_font_key).
  bool style_ready(std::string_view font_id, FontStyle style) const;
  // Remembers a font that is not ready, once, for the next drain; an unlisted font asks for the default one.
  // A font that resolves to a failed Regular is not asked for: a failed key is never loaded again, so the
  // request would only keep frames coming.
  void request_font(std::string_view font_id) override;
  // The style to draw with: the asked one when declared and its SDF atlas loaded; for bold italic then
  // Bold, then Italic when declared (Regular while it is loading); otherwise Regular.
  FontStyle resolve_font_style(std::string_view font_id, bool bold, bool italic) const override;
  // The atlas header's metrics of the style to draw with; the defaults when it has no SDF atlas or no
  // usable cap height.
  FontMetrics font_metrics_for(std::string_view font_id, bool bold, bool italic) const override;
  // The factor that brings vector glyph sizes in line with SDF sizes; 1 while either atlas is missing.
  float atlas_metric_ratio(std::string_view font_id, bool bold, bool italic) const override;
  // The configuration's fallback fonts, in the order they are tried.
  std::span<const std::string> fallback_fonts() const override { return config_.fallback_fonts; }
  // The atlas's kerning of a pair of characters, 0 when it has none.
  static float pair_keyed_cache_get(const SdfAtlas& atlas, char32_t left, char32_t right);

  // The key whose atlases stand in for (font id, style); see the class comment. Unchanged before the
  // configuration has arrived.
  FontKeyView resolve_font_key(std::string_view font_id, FontStyle style) const;

  // ---- Plain lookups, no fallback ----
  const SdfAtlas* sdf_atlas_for(std::string_view font_id, FontStyle style) const override;
  const VectorAtlas* vector_atlas_for(std::string_view font_id, FontStyle style) const;
  bool sdf_atlas_loaded(std::string_view font_id, FontStyle style) const {
    return sdf_atlas_for(font_id, style) != nullptr;
  }
  bool vector_atlas_loaded(std::string_view font_id, FontStyle style) const {
    return vector_atlas_for(font_id, style) != nullptr;
  }
  // The keys of every stored atlas of one kind, in the map's order.
  std::vector<FontKey> loaded_keys(AtlasKind kind) const;

  // ---- Load states ----
  bool fonts_loading() const;
  bool sdf_loading(std::string_view font_id, FontStyle style) const;
  bool vector_loading(std::string_view font_id, FontStyle style) const;
  bool sdf_failed(std::string_view font_id, FontStyle style) const;
  bool vector_failed(std::string_view font_id, FontStyle style) const;
  // The keys of one map whose load is in flight, in the map's order.
  std::vector<FontKey> loading_keys(AtlasKind kind) const;
  // The state of the key in one map; none when it has loaded or was never asked for.
  const AtlasLoadState* load_state(AtlasKind kind, std::string_view font_id, FontStyle style) const;

  void mark_sdf_loading(std::string_view font_id, FontStyle style);
  void mark_vector_loading(std::string_view font_id, FontStyle style);
  // Keeps the atlas under the key (replacing an earlier one) and clears the key's state.
  void store_sdf_atlas(std::string_view font_id, FontStyle style, SdfAtlas atlas);
  void store_vector_atlas(std::string_view font_id, FontStyle style, VectorAtlas atlas);
  void record_failure(AtlasKind kind, std::string_view font_id, FontStyle style, std::string message);

  // ---- Requests ----
  const std::vector<std::string>& pending_requests() const { return pending_requests_; }
  // Hands the requests over and leaves none.
  std::vector<std::string> take_pending_requests() { return std::exchange(pending_requests_, {}); }

 private:
  bool failed(std::string_view font_id, FontStyle style) const {
    return sdf_failed(font_id, style) || vector_failed(font_id, style);
  }
  bool both_atlases(FontKeyView key) const;
  FontKeyMap<AtlasLoadState>& states(AtlasKind kind) { return kind == AtlasKind::Sdf ? sdf_states_ : vector_states_; }
  const FontKeyMap<AtlasLoadState>& states(AtlasKind kind) const {
    return kind == AtlasKind::Sdf ? sdf_states_ : vector_states_;
  }
  void set_state(AtlasKind kind, std::string_view font_id, FontStyle style, AtlasLoadState state);

  FontConfig config_;
  std::string base_path_;
  bool has_config_ = false;
  std::vector<std::string> pending_requests_;
  FontKeyMap<SdfAtlas> sdf_atlases_;
  FontKeyMap<VectorAtlas> vector_atlases_;
  FontKeyMap<AtlasLoadState> sdf_states_;
  FontKeyMap<AtlasLoadState> vector_states_;
};

// One value shared by the renderer, the world resource and the running loads, with its borrows checked at
// run time: any number of shared borrows or one exclusive borrow. A conflicting borrow (one held while a
// load was suspended, say) is a programming error and stops the program.
template <typename T>
class SharedCell {
 public:
  explicit SharedCell(std::string_view type_name, T value = T{})
      : cell_(std::make_shared<Cell>(std::move(value), type_name)) {}

  core::Ref<T> borrow() const {
    cell_->flag.acquire_shared(cell_->type_name);
    return core::Ref<T>(&cell_->value, &cell_->flag);
  }
  core::RefMut<T> borrow_mut() const {
    cell_->flag.acquire_exclusive(cell_->type_name);
    return core::RefMut<T>(&cell_->value, &cell_->flag);
  }
  bool is_borrowed() const { return !cell_->flag.is_free(); }
  long use_count() const { return cell_.use_count(); }
  friend bool operator==(const SharedCell& a, const SharedCell& b) { return a.cell_ == b.cell_; }

 private:
  struct Cell {
    Cell(T v, std::string_view name) : value(std::move(v)), type_name(name) {}
    T value;
    std::string_view type_name;
    core::BorrowFlag flag;
  };
  std::shared_ptr<Cell> cell_;
};

// The font store as the renderer shares it (and publishes it as a world resource).
class SharedFontLoader : public SharedCell<FontLoader> {
 public:
  SharedFontLoader() : SharedCell(FontLoader::type_name) {}
};

// Set by a load after each atlas it stores; read and cleared by the renderer.
class FontsChanged : public SharedCell<bool> {
 public:
  static constexpr std::string_view type_name = "quillmere_plugin_text_element::fonts_changed";
  FontsChanged() : SharedCell(type_name, false) {}
};

}  // namespace quillmere::plugins::text
