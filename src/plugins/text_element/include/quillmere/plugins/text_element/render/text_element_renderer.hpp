#pragma once

// The renderer of "text-element": every entity with a TextContent, small text from SDF atlases and large
// text from vector outlines, each placed by a per-element transform so that a dragged text needs no new
// geometry. This file holds the object, its GPU set-up and the GPU side of each loaded font.
//
// The renderer operations and the ElementRenderer members that carry them:
//   name -> name ("text-element"); as any, shared, exclusive -> the object itself (C++ needs no cast
//   slots); supported back ends -> supported_backends (default); init pipelines -> init (set-up below);
//   begin frame -> begin_frame (nothing); resize -> resize (nothing); preload -> entities_changed (no
//   effect); attach world -> init_world (publishes the font store); update world -> update_world;
//   dirty -> false (the runtime's gate asks nothing more); world ready -> is_world_ready; font progress ->
//   font_progress (no slot, a public member for the host); the flag -> media_ready (true); apply settings ->
//   configure (nothing); settings need redraw -> configure_needs_full_update (false); statistics -> counters
//   (candidate count, visible count); keep animating -> keep_animating; list -> live_entities (empty);
//   the predicate -> redraws_on_camera_change (false); the hook -> on_camera_changed (nothing); the
//   predicate -> updates_on_view_change (false); entities to re-prepare after a zoom change ->
//   entities_for_view_change; the two predicates -> redraws_on_interaction, assigns_z_keys (true);
//   owns, two operations -> owns (has a TextContent) and is_live (false, the default); watched component
//   types -> watched_components (Transform, TextContent, BoundingBox, ZIndex, ZOrder); prepare ->
//   prepare; draw -> draw; draw one item -> the runtime's grouping hands draw a group of one; the
//   predicates -> clears_when_empty (false) and prepares_newly_visible (true); tool preview ->
//   draw_preview (nothing); counts for content bounds -> counts_as_content (true).

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/gpu/device.hpp"
#include "quillmere/plugins/text/fonts/font_loader.hpp"
#include "quillmere/plugins/text/fonts/font_loads.hpp"
#include "quillmere/plugins/text_element/geometry/text_bounds.hpp"
#include "quillmere/plugins/text_element/render/element_transform.hpp"
#include "quillmere/plugins/text_element/render/entity_map.hpp"
#include "quillmere/plugins/text_element/render/glyph_records.hpp"
#include "quillmere/plugins/text_element/render/text_shaders.hpp"
#include "quillmere/renderer/runtime/element_renderer.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"

namespace quillmere::plugins::text_element {

inline constexpr std::string_view sdf_renderer_log_target = "quillmere_plugin_text_element::sdf_renderer";

// Text at least this large on screen (font size x scale x zoom) is drawn by the vector half; NaN is not.
inline constexpr float vector_text_threshold = 50.0f;
bool draws_as_vector(float screen_size);

// Group 1, binding 0 of the SDF shader; 112 bytes as std140 and WGSL lay it out.
struct SdfUniforms {
  std::array<float, 16> transform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::array<float, 4> font_color{0.0f, 0.0f, 0.0f, 1.0f};
  std::array<float, 2> sdf_tex_size{1024.0f, 1024.0f};
  float sdf_border_size = 16.0f;
  float hint_amount = 1.0f;
  float subpixel_amount = 1.0f;
  float font_weight = 0.0f;
  float softness = 1.0f;
  float _pad2 = 0.0f;
  friend bool operator==(const SdfUniforms&, const SdfUniforms&) = default;
};
static_assert(sizeof(SdfUniforms) == 112);

// Group 1, binding 0 of the vector shader; 112 bytes.
struct TextUniforms {
  std::array<float, 16> model{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::array<float, 4> color{0.0f, 0.0f, 0.0f, 1.0f};
  float antiAliasingWindowSize = 0.9f;
  float gamma = 2.2f;
  float enableSubpixel = 0.0f;
  float multiSampleCount = 8.0f;
  float enableEarlyExit = 1.0f;
  float italicSkew = 0.0f;
  float minLineThicknessWorld = 0.0f;
  float _pad = 0.0f;
  friend bool operator==(const TextUniforms&, const TextUniforms&) = default;
};
static_assert(sizeof(TextUniforms) == 112);

using text::FontKey;
template <typename T>
using FontKeyMap = text::FontKeyMap<T>;

// What a character does in the SDF glyph loop.
enum class SdfGlyphKind : std::uint8_t {
  missing,    // the atlas has no glyph: nothing is drawn and the pen stays
  drawn,      // six vertices, then the pen advances
  blank,      // the space: the pen advances by the atlas's space advance, nothing is drawn
  line_feed,  // starts the next line
};

// What the SDF glyph loop needs of one character, gathered from the atlas so that a glyph costs one
// lookup: the texture corners in the order the loop pairs them with positions, and the glyph's offsets in
// atlas units, to be multiplied by a record's aspect times scale.
struct alignas(16) SdfGlyphMetrics {
  float tex_bottom[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // r0, r3, r2, r3: left bottom, right bottom
  float tex_top[4] = {0.0f, 0.0f, 0.0f, 0.0f};     // r0, r1, r2, r1: left top, right top
  float left = 0.0f;     // bearing x - ix
  float width = 0.0f;    // r2 - r0
  float advance = 0.0f;  // advance x; the space advance for the space
  SdfGlyphKind kind = SdfGlyphKind::missing;
};
static_assert(sizeof(SdfGlyphMetrics) == 48);

// The GPU side of one font in the SDF half.
struct SdfFontGpu {
  text::SdfAtlas atlas;
  SdfVertexArray vertices;
  std::shared_ptr<gpu::Texture> texture;
  std::shared_ptr<gpu::TextureView> view;
  std::shared_ptr<gpu::Sampler> sampler;
  std::shared_ptr<gpu::BindGroup> bind_group;
  std::shared_ptr<gpu::Buffer> vertex_buffer;
  std::uint32_t vertex_capacity = 1024;
  // Makes SDF glyphs as tall as the vector glyphs of the same font.
  float size_ratio = 1.0f;
  // Every code point below glyph_table_size (glyph_quads.hpp), so the glyph loop of one- and two-byte
  // characters needs no hash lookup.
  std::vector<SdfGlyphMetrics> glyph_table;
};

// The glyph, curve and grid-information tables of one vector font: storage buffers or data textures.
struct VectorGeometry {
  std::array<std::shared_ptr<gpu::Buffer>, 3> buffers;
  std::array<std::shared_ptr<gpu::Texture>, 3> textures;
  std::array<std::shared_ptr<gpu::TextureView>, 3> views;
};

// What the glyph loop needs of one character of a vector font, gathered from the atlas's tables so that
// a glyph costs one lookup; in vectors of four floats, as the loop reads them, zeros in the lanes not named.
struct alignas(16) VectorGlyphMetrics {
  // Bounds min x, bounds max y, width (max x - min x) and height (max y - min y), in font units; all zero
  // when the glyph has no bounds.
  float box[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float half[4] = {0.0f, 0.0f, 0.0f, 0.0f};     // width / 2, -(height / 2)
  float index[4] = {0.0f, 0.0f, 0.0f, 0.0f};    // the glyph index, as an instance carries it
  float advance[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // font units, 0 past the advances table
};
static_assert(sizeof(VectorGlyphMetrics) == 64);

// What a character does in the vector glyph loop.
enum class VectorGlyphKind : std::uint8_t {
  drawn,      // the font has a glyph whose width and height are both above 0
  blank,      // it has a glyph that only advances
  missing,    // it has none
  line_feed,  // starts the next line, whatever the font holds
};

struct VectorFontGpu {
  text::VectorAtlas atlas;
  std::vector<VectorGlyphInstance> instances;
  VectorGeometry geometry;
  std::shared_ptr<gpu::Texture> grid_texture;
  std::shared_ptr<gpu::TextureView> grid_view;
  std::shared_ptr<gpu::BindGroup> bind_group;
  std::shared_ptr<gpu::Buffer> instance_buffer;
  std::uint32_t instance_capacity = 256;
  // The glyphs and their kinds by code point below vector_glyph_table_size (glyph_quads.hpp).
  std::vector<VectorGlyphMetrics> glyph_table;
  std::vector<VectorGlyphKind> glyph_kinds;
  // Over every glyph of the atlas: the least width or height of one that is drawn (infinite without any),
  // and the largest magnitude of a box value or advance (infinite when one is not finite).
  float least_drawn_extent = 0.0f;
  float largest_extent = 0.0f;
  float units_per_em = 0.0f;  // text::vector_units_per_em of the atlas
};

// What both halves keep of the pipelines built at set-up.
struct TextHalfGpu {
  std::shared_ptr<gpu::RenderPipeline> pipeline;
  std::shared_ptr<gpu::RenderPipeline> pipeline_stencil_test;
  std::shared_ptr<gpu::Buffer> uniform_buffer;
  std::shared_ptr<gpu::BindGroupLayout> font_layout;       // group 1
  std::shared_ptr<gpu::BindGroupLayout> transform_layout;  // group 2
  TransformBuffers transforms;
  bool use_data_texture = false;
};

// `dirty` asks for the whole half to be laid out again (a text left it, a font arrived); texts that only
// came or changed are listed in `pending` instead and laid out after what the arrays hold, so a pan that
// brings texts into view writes their glyphs alone. `stale` counts the glyphs of replaced ranges still
// in the arrays, zeroed so they draw nothing, until the next whole lay-out drops them.
struct SdfTextRenderer {
  FontKeyMap<SdfFontGpu> fonts;
  std::map<core::Entity, TextDrawRecord> records;
  EntityMap<GlyphRange> ranges;
  std::string default_font_id = "roboto";
  bool dirty = false;
  std::vector<core::Entity> pending;
  std::size_t stale = 0;
  bool subpixel = false;  // never set: the subpixel pipelines are built and not chosen
  TextHalfGpu gpu;
  std::shared_ptr<gpu::RenderPipeline> pipeline_subpixel;
  std::shared_ptr<gpu::RenderPipeline> pipeline_subpixel_stencil_test;
};

// `dirty`, `pending` and `stale` as in the SDF half.
struct VectorTextRenderer {
  FontKeyMap<VectorFontGpu> fonts;
  std::map<core::Entity, TextDrawRecord> records;
  EntityMap<GlyphRange> ranges;
  std::string default_font_id = "roboto";
  bool dirty = false;
  std::vector<core::Entity> pending;
  std::size_t stale = 0;
  TextHalfGpu gpu;
  std::shared_ptr<gpu::Buffer> vertex_buffer;  // the unit quad
  std::shared_ptr<gpu::Buffer> index_buffer;
};

// Where the GPU puts one text: the shaders scale by `scale` about `pivot` (local, unscaled coordinates),
// turn by `rotation` and add `offset`. A move or resize changes only this, never the glyphs.
struct TextTransformRecord {
  std::array<float, 2> offset{0.0f, 0.0f};  // world position plus pivot x (scale - 1)
  std::array<float, 2> scale{1.0f, 1.0f};   // both the world scale y
  std::array<float, 2> pivot{0.0f, 0.0f};
  float rotation = 0.0f;  // the negated world rotation

  friend bool operator==(const TextTransformRecord&, const TextTransformRecord&) = default;
};

// What a half's batches went through in a frame: laid out whole, or glyphs appended, whose texts new to
// the half took the transform slots from `new_slots_from` on.
struct HalfLayout {
  bool relaid = false;
  bool appended = false;
  std::uint32_t new_slots_from = 0;
};

class TextElementRenderer final : public renderer::ElementRenderer {
 public:
  static constexpr std::string_view renderer_name = "text-element";
  static constexpr std::string_view font_base_path = "/assets/fonts";

  // The loads of set-up run on `spawner`'s context (the engine's local task set) and fetch with `fetch`.
  TextElementRenderer(text::TaskSpawner spawner, text::AsyncFetch fetch = text::cached_async_fetch());
  // The renderer of the built-in plug-in list: its loads run on a task set of its own, which every frame
  // advances on the engine's thread before anything is prepared.
  TextElementRenderer();
  ~TextElementRenderer() override;

  std::string_view name() const override { return renderer_name; }

  // Set-up: the camera uniform, both programs for the device's binding mode, six pipelines, the fixed
  // buffers, both transform tables, then the initial font load. A second set-up replaces everything and
  // starts another load. A GPU failure is logged and leaves the halves as they were.
  void init(const renderer::GpuState& gpu) override;
  gpu::Result<void> set_up(const renderer::GpuState& gpu);

  // Publishes the font store as a world resource, replacing an earlier one.
  void init_world(core::WorldContext& world) override;
  // Runs the font loads that are ready to go on, when the renderer owns their task set.
  void begin_frame() override;

  // ---- Each frame ----

  // Culls the texts to the view and emits one draw item for each visible one; lays out what changed into
  // the glyph batches of its half (SDF below 50 screen pixels, vector from 50), asks for missing fonts and
  // moves texts that only moved by their transform entry alone.
  // A frame that only moves the view prepares nothing, yet the renderer's own camera group must follow it.
  void on_camera_changed(const renderer::Camera& camera, const renderer::GpuState& gpu) override;
  void prepare(core::WorldContext& world, std::span<const core::Entity> entities, renderer::FrameContext& frame,
               std::vector<renderer::DrawItem>& out) override;
  // Records the items in four fixed phases: vector, SDF, then the clipped vector and clipped SDF texts
  // with the stencil test. Creates, uploads and changes nothing.
  void draw(renderer::RenderContext& context, const renderer::DrawGroup& group,
            renderer::DrawContext& draw_context) override;

  // ---- Bookkeeping of each frame that is not drawing ----

  // Measures the changed texts into their BoundingBox and reports the fonts still loading as "font_status".
  void update_world(core::WorldContext& world, std::span<const core::Entity> entities) override;
  // Every font the board's text uses is ready; true without any text.
  bool is_world_ready(const core::WorldContext& world) const override;
  // (ready font keys, all font keys) of the board's text.
  std::pair<std::size_t, std::size_t> font_progress(const core::WorldContext& world) const;
  bool keep_animating() const override;
  // The tracked texts that change half (SDF or vector) at the camera's zoom.
  std::vector<core::Entity> entities_for_view_change(const core::WorldContext& world, const core::EntitySet& entities,
                                                     const renderer::Camera& camera) override;
  // Appends the texts whose font became ready (each followed by its parent) and drops those whose font
  // failed, logging one warning per dropped font key.
  void take_ready_waiting(const core::WorldContext& world, std::vector<core::Entity>& ready);

  std::pair<std::uint32_t, std::uint32_t> counters() const override { return {candidate_count, visible_count}; }
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  std::span<const core::TypeId> owned_with() const override;
  std::span<const core::TypeId> watched_components() const override;

  // The GPU side of a font whose atlas the store has loaded; an entry already present is left alone.
  gpu::Result<void> create_sdf_font_gpu(const FontKey& key, const text::SdfAtlas& atlas, gpu::Device& device,
                                        gpu::Queue& queue);
  gpu::Result<void> create_vector_font_gpu(const FontKey& key, const text::VectorAtlas& atlas, gpu::Device& device,
                                           gpu::Queue& queue);
  // Once both atlases of the key are in the store, the SDF entry's size ratio; 1.0 while either is missing
  // or when the metrics would divide by zero or give no finite positive ratio.
  void store_font_metric_ratio(const FontKey& key);

  const text::SharedFontLoader& font_store() const { return font_store_; }
  const text::FontsChanged& fonts_changed() const { return fonts_changed_; }
  const std::optional<SdfTextRenderer>& sdf() const { return sdf_; }
  const std::optional<VectorTextRenderer>& vector() const { return vector_; }
  std::optional<SdfTextRenderer>& sdf() { return sdf_; }
  std::optional<VectorTextRenderer>& vector() { return vector_; }
  const std::shared_ptr<gpu::Buffer>& camera_buffer() const { return camera_buffer_; }
  const std::shared_ptr<gpu::BindGroup>& camera_bind_group() const { return camera_bind_group_; }

  // Fields the later frame steps fill.
  std::vector<FontKey> sdf_load_queue;
  std::vector<FontKey> vector_load_queue;
  std::vector<std::string> reported_loading_fonts;
  std::unordered_map<core::Entity, std::uint64_t> content_hashes;
  // Texts whose content was marked changed while they lay outside the view, so their stored hash may be
  // stale even in a later frame whose tracker no longer names them.
  std::unordered_set<core::Entity> content_unchecked;
  std::unordered_map<core::Entity, TextTransformRecord> transform_records;
  std::set<core::Entity> prepared;
  std::unordered_map<core::Entity, bool> render_modes;  // true: the vector half
  FontKeyMap<std::set<core::Entity>> waiting_for_font;
  text::FontKeySet used_fonts;
  std::unordered_map<core::Entity, LayoutCacheEntry> layout_cache;
  // How many changes of the loading fonts there were, and how many the measuring has seen: after a font
  // arrives, the texts estimated or measured provisionally before it are measured again, changed or not.
  std::uint64_t font_changes = 0;
  std::uint64_t font_changes_measured = 0;
  std::uint64_t layout_frame = 0;
  std::uint64_t layout_sequence = 0;
  std::set<core::Entity> clipped;
  // The world's count of ended entities when the records were last brought up to date with the deaths.
  std::optional<std::uint64_t> swept_at_ended_count_;
  std::uint32_t candidate_count = 0;
  std::uint32_t visible_count = 0;
  float last_zoom = 1.0f;
  std::uint32_t update_count = 0;

 private:
  struct PrepareScratch;
  bool create_new_font_gpus(gpu::Device& device, gpu::Queue& queue);
  void forget_entity(core::Entity entity);
  // Drops every record of an entity that is no longer alive.
  void sweep_dead(const core::WorldContext& world);
  void prepare_candidate(core::WorldContext& world, core::Entity entity, renderer::FrameContext& frame,
                         PrepareScratch& scratch, std::vector<renderer::DrawItem>& out);
  // The steps of `prepare` and of `prepare_candidate`.
  bool take_arrived_fonts(const core::WorldContext& world, renderer::FrameContext& frame, gpu::Device& device,
                          gpu::Queue& queue);
  void clear_prepared();
  void forget_despawned(const core::WorldContext& world, bool full_rebuild);
  std::vector<core::Entity> list_candidates(const core::WorldContext& world, std::span<const core::Entity> entities,
                                            const renderer::FrameContext& frame, bool full_rebuild,
                                            bool zoom_changed) const;
  void start_font_loads(const PrepareScratch& scratch);
  void queue_every_placement(const core::WorldContext& world, const renderer::FrameContext& frame,
                             PrepareScratch& scratch);
  void write_placements(const PrepareScratch& scratch, const HalfLayout& vector_layout, const HalfLayout& sdf_layout,
                        gpu::Device& device, gpu::Queue& queue);
  void push_text_item(const core::WorldContext& world, core::Entity entity, const std::array<float, 4>& bounds,
                      const core::Entity* parent, std::vector<renderer::DrawItem>& out);
  void queue_placement(PrepareScratch& scratch, core::Entity entity, const TextTransformRecord& record,
                       bool drawn_by_vector);
  std::optional<std::uint64_t> changed_content_hash(core::Entity entity, const core::text::TextContent& content,
                                                    bool content_marked, bool check);
  bool font_ready(core::Entity entity, const core::text::TextContent& content, PrepareScratch& scratch);
  void store_draw_record(core::Entity entity, const core::text::TextContent& content, bool vector_mode);
  void preload_other_styles(PrepareScratch& scratch) const;
  HalfLayout rebuild_vector_batches(gpu::Device& device, gpu::Queue& queue);
  HalfLayout rebuild_sdf_batches(gpu::Device& device, gpu::Queue& queue);
  void measure_changed_texts(core::WorldContext& world, std::span<const core::Entity> entities);
  void report_font_status(core::WorldContext& world);
  std::vector<FontKey> board_font_keys(const core::WorldContext& world) const;

  text::SharedFontLoader font_store_;
  text::FontsChanged fonts_changed_;
  // Only for the built-in list's renderer: destroying it cancels the loads still running.
  std::unique_ptr<text::OwnTaskSet> own_tasks_;
  text::TaskSpawner spawner_;
  text::AsyncFetch fetch_;
  std::optional<SdfTextRenderer> sdf_;
  std::optional<VectorTextRenderer> vector_;
  std::shared_ptr<gpu::Buffer> camera_buffer_;
  std::shared_ptr<gpu::BindGroupLayout> camera_layout_;
  std::shared_ptr<gpu::BindGroup> camera_bind_group_;
  std::optional<renderer::Camera> written_camera_;  // what the camera buffer holds, once prepare wrote it
  // Atlases whose GPU side could not be made; not tried again every frame.
  text::FontKeySet refused_fonts_;
  text::FontKeySet refused_vector_fonts_;
};

// The pipeline descriptor of one of the six: `vector` picks the vector vertex buffers and premultiplied
// blending, `subpixel` the constant-colour blend, `stencil_test` the equal-to-reference test.
struct TextPipelineChoice {
  bool vector = false;
  bool subpixel = false;
  bool stencil_test = false;
};
gpu::RenderPipelineDescriptor text_pipeline_descriptor(std::string label, const TextPipelineChoice& choice,
                                                       std::shared_ptr<gpu::PipelineLayout> layout,
                                                       std::shared_ptr<gpu::ShaderModule> module,
                                                       gpu::TextureFormat format, std::uint32_t sample_count);

}  // namespace quillmere::plugins::text_element
