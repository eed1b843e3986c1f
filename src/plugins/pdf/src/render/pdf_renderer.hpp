#pragma once

// The renderer of "pdf" page elements. Its document side decides each frame which page documents to fetch
// and which loaded document each page shows: a page's first fetch waits 150 ms (a sweep over many pages
// fetches only where the view comes to rest), one load runs at a time, a ready document is handed to every
// page that shows its address, and at most 8 loaded documents stay, by recency of drawing.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "document/model.hpp"
#include "document/page_maps.hpp"
#include "loader/page_loader.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/renderer/runtime/element_renderer.hpp"
#include "render/page_gpu.hpp"

namespace quillmere::utils {
class Clock;
}

namespace quillmere::renderer {
struct GpuState;
}

namespace quillmere::plugins::pdf {

// A page's first fetch waits this long after the page first needs its document.
inline constexpr double page_load_debounce_ms = 150.0;
// Loaded documents kept, the one in flight counted among them.
inline constexpr std::size_t max_loaded_documents = 8;
inline constexpr std::string_view failed_load_message = "parse/load failed";

struct DocumentLoading {};
struct DocumentLoaded {
  std::shared_ptr<const PageDocument> document;  // shared by every page that shows the address
};
struct DocumentFailed {
  std::string message;
};
using DocumentState = std::variant<DocumentLoading, DocumentLoaded, DocumentFailed>;

struct PendingLoad {
  std::string url;
  double due_ms = 0;
  // Orders loads due at the same time: the page visited first loads first.
  std::uint64_t sequence = 0;
};

struct DocumentLoaded;

// The "Loading…" stand-in of a page not built yet: two children of the page element, made in the world
// directly (never a command: nothing to undo or send).
struct PagePlaceholder {
  core::Entity background;  // a light rectangle with a grey outline
  core::Entity caption;     // the centred caption
};

inline constexpr std::string_view page_placeholder_text = "Loading\u2026";

// The caption's font size for a page of this height: 5 % of it, kept within 12 to 42.
float placeholder_font_size(float page_height);

// One page the frame draws, as the schedule read it. The address views the element's component, which
// nothing changes while prepare runs.
struct VisiblePage {
  core::Entity entity;
  core::Transform transform;
  std::string_view svg_url;
  float width = 0;
  float height = 0;
  // The address's document when it was loaded as the page was read (valid unless results were taken in
  // since; see PdfRenderer::page_document).
  const DocumentLoaded* document = nullptr;
};

class PdfRenderer final : public renderer::ElementRenderer {
 public:
  static constexpr std::string_view renderer_name = "pdf";

  template <class Value>
  using ByUrl = PageMaps::ById<Value>;

  // Loads through the shared cached fetch, times by the system clock.
  PdfRenderer();
  PdfRenderer(std::unique_ptr<PageLoads> loads, const utils::Clock& clock);
  ~PdfRenderer() override;
  PdfRenderer(const PdfRenderer&) = delete;
  PdfRenderer& operator=(const PdfRenderer&) = delete;

  std::string_view name() const override { return renderer_name; }
  // The GPU is ready: the pipelines are made in the next prepare, on the frame's camera layout.
  void init(const renderer::GpuState& state) override;
  // The loads advance here, once a frame, on the engine's thread.
  void begin_frame() override;
  // A result waits, a load runs or one is pending, a page was built under its placeholder, or a caption
  // waits for its font.
  bool keep_animating() const override;
  // Gives every listed page without a built page its placeholder, removes those of built or vanished pages
  // (and drops the built pages of vanished ones), and lays out the captions once the font store exists.
  void update_world(core::WorldContext& world, std::span<const core::Entity> owned) override;
  const std::unordered_map<core::Entity, PagePlaceholder>& placeholders() const { return placeholders_; }
  bool placeholders_dirty() const { return placeholders_dirty_; }
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  std::span<const core::TypeId> owned_with() const override;
  std::span<const core::TypeId> watched_components() const override;
  // Nothing without a GPU context. Schedules the page loads, hands ready documents to their pages, builds
  // and places the pages' GPU objects and emits one draw item per visible page.
  void prepare(core::WorldContext& world, std::span<const core::Entity> entities, renderer::FrameContext& frame,
               std::vector<renderer::DrawItem>& out) override;
  // The backgrounds, images and meshes of the group's pages in their painter's order, each under its
  // page's scissor, then their glyphs.
  void draw(renderer::RenderContext& context, const renderer::DrawGroup& group,
            renderer::DrawContext& draw_context) override;

  // ---- The GPU side ----

  // The camera objects and the glyph, image and mesh pipelines; a second call replaces them all (and drops
  // the built pages, whose bind groups belong to the old layouts). Group 0 of the pipelines is
  // `camera_layout` when given (the board's shared camera, so its bind group serves every pass without an
  // upload of our own), else "pdf_camera_bind_group_layout".
  gpu::Result<void> create_pipelines(const renderer::GpuState& state,
                                     std::shared_ptr<gpu::BindGroupLayout> camera_layout = nullptr);
  const PagePasses& passes() const { return passes_; }
  const std::unordered_map<core::Entity, PageGpu>& pages() const { return pages_; }
  const std::shared_ptr<gpu::BindGroup>& camera_bind_group() const { return camera_bind_group_; }
  const std::shared_ptr<gpu::BindGroupLayout>& camera_bind_group_layout() const { return camera_layout_; }

  // ---- The document schedule, in the order prepare runs it ----

  // Prunes the maps of vanished entities, records each given page's address and debounce, takes in the
  // finished loads and starts the next one. The pages to draw, in the given order; valid until the next call.
  const std::vector<VisiblePage>& schedule_page_loads(core::WorldContext& world, std::span<const core::Entity> entities,
                                                      renderer::FrameContext& frame);
  // The page shows the address once its document is loaded.
  void note_document_ready(core::Entity entity, std::string_view url);
  // The shown address was drawn: it becomes the most recent in the recency list.
  void touch_document(std::string_view url);
  // The page waits for the address until its document is loaded.
  void wait_for_document(core::Entity entity, std::string_view url);
  // Beyond 8 loaded documents, keeps the one in flight and the most recently drawn ones.
  void trim_documents();
  // Starts the load of the address unless it has a state or another load runs.
  void start_page_load(std::string_view url);

  // ---- What the schedule holds ----

  const std::vector<std::string>& document_lru() const { return document_lru_; }
  const std::optional<std::string>& in_flight_url() const { return in_flight_url_; }
  const ByUrl<DocumentState>& documents() const { return documents_; }
  const ByUrl<std::vector<core::Entity>>& waiting_entities() const { return waiting_entities_; }
  const std::unordered_map<core::Entity, std::string>& shown_urls() const { return shown_urls_; }
  const std::unordered_map<core::Entity, std::string>& requested_urls() const { return requested_urls_; }
  const std::unordered_map<core::Entity, PendingLoad>& pending_loads() const { return pending_loads_; }
  const std::unordered_set<std::string, IdHash, std::equal_to<>>& wanted_urls() const { return wanted_urls_; }
  const LoadResults& load_results() const { return load_results_; }
  PageLoads& loads() { return *loads_; }
  // The document the entity shows, when it is loaded.
  std::shared_ptr<const PageDocument> shown_document(core::Entity entity) const;

 private:
  double now_ms() const;
  void prune_vanished(const core::WorldContext& world);
  void forget_entity(core::Entity entity);
  // The address's document, when loaded.
  const DocumentLoaded* request_page(core::Entity entity, std::string_view url);
  const DocumentLoaded* page_document(const VisiblePage& page) const;
  void rebuild_wanted_urls();
  void take_load_results(const core::WorldContext& world, renderer::FrameContext& frame);
  void hand_over(std::string_view url, const core::WorldContext& world, renderer::FrameContext& frame);
  void start_due_load(const renderer::FrameContext& frame);
  const DocumentLoaded* loaded(std::string_view url) const;
  // The same steps with the address's document already looked up (null when it is not loaded): prepare
  // looks each page's address up once.
  void note_document_ready(core::Entity entity, std::string_view url, const DocumentLoaded* document);
  void touch_loaded(std::string_view url);
  void wait_for_document(core::Entity entity, std::string_view url, const DocumentLoaded* document);
  void emit_draw_item(const core::WorldContext& world, const VisiblePage& page,
                      std::vector<renderer::DrawItem>& out) const;
  // Makes the pipelines init asked for, and makes them again on the board's shared camera layout when the
  // frame offers another one.
  void adopt_camera_layout(const renderer::FrameContext& frame);
  // Builds the page of the shown address when it has none from it, then places it.
  void update_page_gpu(const renderer::GpuState& gpu, const VisiblePage& page, const std::string& shown_url);
  std::shared_ptr<gpu::BindGroup> pass_camera(const renderer::DrawContext& draw_context) const;
  void draw_images_and_meshes(gpu::RenderPass& pass, const PageGpu& page, const std::shared_ptr<gpu::BindGroup>& camera,
                              const ScissorRect& page_scissor, const ScissorRect& full,
                              const renderer::DrawContext& draw_context, std::uint32_t& draws) const;

  std::unique_ptr<PageLoads> loads_;
  const utils::Clock* clock_;

  std::vector<std::string> document_lru_;  // least recently drawn first
  std::optional<std::string> in_flight_url_;
  ByUrl<DocumentState> documents_;
  ByUrl<std::vector<core::Entity>> waiting_entities_;
  std::unordered_map<core::Entity, std::string> shown_urls_;
  std::unordered_map<core::Entity, std::string> requested_urls_;
  LoadResults load_results_;
  std::unordered_map<core::Entity, PendingLoad> pending_loads_;
  std::unordered_set<std::string, IdHash, std::equal_to<>> wanted_urls_;

  PagePasses passes_;
  std::shared_ptr<gpu::BindGroupLayout> camera_layout_;  // group 0 of the pipelines
  std::shared_ptr<gpu::Buffer> camera_buffer_;           // "pdf_camera_buffer", for passes without a camera
  std::shared_ptr<gpu::BindGroup> camera_bind_group_;    // "pdf_camera_bind_group"
  std::unordered_map<core::Entity, PageGpu> pages_;
  std::unordered_map<core::Entity, PagePlaceholder> placeholders_;
  bool placeholders_dirty_ = false;  // a page became ready under a placeholder; cleared by update_world
  bool captions_wait_for_fonts_ = false;  // a caption's layout waits for its font to load
  // Pages the device cannot hold, by the address they were refused for: not tried again for it.
  std::unordered_map<core::Entity, std::string> refused_pages_;
  std::unordered_set<std::string, IdHash, std::equal_to<>> warned_urls_;
  std::optional<renderer::Camera> last_draw_camera_;
  bool pipelines_pending_ = false;  // set by init, cleared by the prepare that makes them

  std::uint64_t next_pending_sequence_ = 0;
  std::optional<std::uint64_t> pruned_at_change_;  // the world's change counter at the last prune
  std::vector<VisiblePage> visible_pages_;
  bool took_results_ = false;  // this frame's intake changed the documents after the pages were read
};

}  // namespace quillmere::plugins::pdf
