#include "render/pdf_renderer.hpp"

#include <chrono>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/plugins/pdf/components.hpp"
#include "quillmere/utils/clock_ms.hpp"

namespace quillmere::plugins::pdf {

PdfRenderer::PdfRenderer() : PdfRenderer(std::make_unique<PageLoads>(), utils::system_clock()) {}

PdfRenderer::PdfRenderer(std::unique_ptr<PageLoads> loads, const utils::Clock& clock)
    : loads_(std::move(loads)), clock_(&clock) {}

PdfRenderer::~PdfRenderer() = default;

void PdfRenderer::begin_frame() { loads_->poll(); }

bool PdfRenderer::keep_animating() const {
  return !load_results_.borrow()->empty() || in_flight_url_.has_value() || !pending_loads_.empty() ||
         placeholders_dirty_ || captions_wait_for_fonts_;
}

bool PdfRenderer::owns(const core::WorldContext& world, core::Entity entity) const {
  return world.world.has<PdfPageSource>(entity);
}

std::span<const core::TypeId> PdfRenderer::owned_with() const {
  static const core::TypeId types[] = {core::TypeId::of<PdfPageSource>()};
  return types;
}

std::span<const core::TypeId> PdfRenderer::watched_components() const {
  static const core::TypeId watched[] = {core::TypeId::of<core::Transform>(), core::TypeId::of<PdfPageSource>(),
                                         core::TypeId::of<core::BoundingBox>(), core::TypeId::of<core::ZIndex>()};
  return watched;
}

double PdfRenderer::now_ms() const { return utils::steady_now_ms(*clock_); }

std::shared_ptr<const PageDocument> PdfRenderer::shown_document(core::Entity entity) const {
  const auto shown = shown_urls_.find(entity);
  if (shown == shown_urls_.end()) return nullptr;
  const DocumentLoaded* document = loaded(shown->second);
  return document ? document->document : nullptr;
}

void PdfRenderer::prepare(core::WorldContext& world, std::span<const core::Entity> entities,
                          renderer::FrameContext& frame, std::vector<renderer::DrawItem>& out) {
  if (!frame.gpu) return;
  adopt_camera_layout(frame);
  for (VisiblePage page : schedule_page_loads(world, entities, frame)) {
    // During a drag the interaction's overrides move the page before its transform is written.
    if (frame.interaction) {
      if (const auto placed = core::world_transform(*frame.interaction, world, page.entity)) page.transform = *placed;
    }
    // Nothing below changes the documents until the trim: one lookup of the page's address serves them all.
    const DocumentLoaded* document = page_document(page);
    note_document_ready(page.entity, page.svg_url, document);
    if (const auto shown = shown_urls_.find(page.entity); shown != shown_urls_.end()) {
      update_page_gpu(*frame.gpu, page, shown->second);
      if (shown->second == page.svg_url) {
        if (document) touch_loaded(shown->second);
      } else {
        touch_document(shown->second);
      }
    }
    wait_for_document(page.entity, page.svg_url, document);
    // A page out of view that shows no document yet had its pending load dropped: the runtime keeps no
    // item of it, so that it prepares the page again, and the page asks for its document, once it comes
    // into view. A full rebuild prepares every page, seen or not; an item kept here would leave such a page
    // "Loading…" for good.
    if (frame.visible && !frame.visible->contains(page.entity) && !shown_urls_.contains(page.entity)) continue;
    emit_draw_item(world, page, out);
  }
  trim_documents();
}

void PdfRenderer::emit_draw_item(const core::WorldContext& world, const VisiblePage& page,
                                 std::vector<renderer::DrawItem>& out) const {
  core::BoundingBox local{{-page.width / 2.0f, -page.height / 2.0f}, {page.width / 2.0f, page.height / 2.0f}};
  if (const auto box = world.get<core::BoundingBox>(page.entity)) local = *box;
  const core::Rect bounds = core::transformed_aabb(local, page.transform);
  renderer::DrawItem item;
  item.entity = page.entity;
  item.renderer = renderer_name;
  item.bounds = {bounds.min_x, bounds.min_y, bounds.max_x, bounds.max_y};
  if (const auto local_z = world.get<core::LocalZ>(page.entity)) item.sub_order = static_cast<std::uint32_t>(local_z->value);
  item.layer = 1;
  out.push_back(item);
}

}  // namespace quillmere::plugins::pdf
