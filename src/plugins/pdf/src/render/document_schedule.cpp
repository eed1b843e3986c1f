// The document side of the renderer's prepare: which page documents to fetch and when, and which loaded
// document each page shows.

#include <algorithm>
#include <utility>

#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/pdf/components.hpp"
#include "render/pdf_renderer.hpp"

namespace quillmere::plugins::pdf {

// Runs once per prepare, in a fixed order: drop vanished entities, note what each page asks for,
// take in finished loads, then start at most one new load. Results come before the start so that a
// load that has just finished frees its place for the next in the same frame. The returned list is
// reused and is overwritten by the next call.
const std::vector<VisiblePage>& PdfRenderer::schedule_page_loads(core::WorldContext& world,
                                                                 std::span<const core::Entity> entities,
                                                                 renderer::FrameContext& frame) {
  prune_vanished(world);
  visible_pages_.clear();
  // Cleared before the document pointers are collected; once take_load_results sets it,
  // page_document looks documents up again instead of using those pointers.
  took_results_ = false;
  for (const core::Entity entity : entities) {
    const auto transform = world.get<core::Transform>(entity);
    const auto source = world.get<PdfPageSource>(entity);
    if (!transform || !source) {
      // The entity may still exist and have lost just a component, which prune_vanished does not
      // notice, so its entries are dropped here.
      forget_entity(entity);
      continue;
    }
    const DocumentLoaded* document = request_page(entity, source->svg_url);
    visible_pages_.push_back(
        VisiblePage{entity, *transform, source->svg_url, source->width, source->height, document});
  }
  take_load_results(world, frame);
  if (!in_flight_url_) start_due_load(frame);
  return visible_pages_;
}

// Entities leave only through a structural change, which moves the world's change counter.
void PdfRenderer::prune_vanished(const core::WorldContext& world) {
  // An unchanged counter means no entity can have left, which spares the walk over all five maps
  // on quiet frames.
  if (pruned_at_change_ == world.change_counter) return;
  pruned_at_change_ = world.change_counter;
  const auto vanished = [&world](const auto& entry) { return !world.world.contains(entry.first); };
  std::erase_if(shown_urls_, vanished);
  std::erase_if(requested_urls_, vanished);
  std::erase_if(pending_loads_, vanished);
  std::erase_if(pages_, vanished);
  std::erase_if(refused_pages_, vanished);
}

void PdfRenderer::forget_entity(core::Entity entity) {
  shown_urls_.erase(entity);
  requested_urls_.erase(entity);
  pending_loads_.erase(entity);
  pages_.erase(entity);
  refused_pages_.erase(entity);
}

// Records what the page asks for and returns its document if loaded. An address with an entry in
// documents_, be it loading, failed or loaded, is not queued again; null covers the first two
// cases as well as a page still waiting.
const DocumentLoaded* PdfRenderer::request_page(core::Entity entity, std::string_view url) {
  const auto [requested, inserted] = requested_urls_.try_emplace(entity, url);
  if (!inserted && requested->second != url) requested->second = url;
  if (const auto held = documents_.find(url); held != documents_.end()) {
    if (!pending_loads_.empty()) pending_loads_.erase(entity);
    return std::get_if<DocumentLoaded>(&held->second);
  }
  const auto pending = pending_loads_.find(entity);
  // Asking again for the same address keeps the first due time; otherwise a page prepared every
  // frame would push its own load back forever. A different address replaces the entry and starts
  // the delay anew.
  if (pending != pending_loads_.end() && pending->second.url == url) return nullptr;
  // The clock is read per page, so pages that first need their documents in one frame load in the order
  // they were visited; equal readings keep that order through the sequence.
  PendingLoad load{std::string(url), now_ms() + page_load_debounce_ms, next_pending_sequence_++};
  if (pending != pending_loads_.end()) {
    pending->second = std::move(load);
  } else {
    pending_loads_.emplace(entity, std::move(load));
  }
  return nullptr;
}

// Taking results in replaces and drops entries; a load started since only adds one that is not loaded.
const DocumentLoaded* PdfRenderer::page_document(const VisiblePage& page) const {
  return took_results_ ? loaded(page.svg_url) : page.document;
}

// An address counts as wanted while a page asks for it or still shows it. A page showing A and
// asking for B keeps both wanted until B is handed over.
void PdfRenderer::rebuild_wanted_urls() {
  wanted_urls_.clear();
  for (const auto& [entity, url] : requested_urls_) wanted_urls_.insert(url);
  for (const auto& [entity, url] : shown_urls_) wanted_urls_.insert(url);
}

void PdfRenderer::take_load_results(const core::WorldContext& world, renderer::FrameContext& frame) {
  std::vector<PageLoadResult> results;
  // Swapping empties the shared list in one step, and the borrow ends with the statement, before
  // any result is processed.
  std::swap(results, *load_results_.borrow_mut());
  if (results.empty()) return;
  took_results_ = true;
  rebuild_wanted_urls();
  std::vector<std::string> ready;
  for (PageLoadResult& result : results) {
    // The place is freed whatever the outcome, so a failed or unwanted load does not hold up the
    // next one.
    if (in_flight_url_ == result.url) in_flight_url_.reset();
    if (!wanted_urls_.contains(result.url)) {
      // Nobody shows or asks for it any more: a later request starts afresh.
      if (const auto found = documents_.find(result.url); found != documents_.end()) documents_.erase(found);
      continue;
    }
    if (result.document) {
      documents_.insert_or_assign(result.url, DocumentLoaded{std::move(result.document)});
      ready.push_back(std::move(result.url));
    } else {
      // The failure is stored as an entry, which keeps request_page from queueing the address
      // again while the entry lasts.
      documents_.insert_or_assign(result.url, DocumentFailed{std::string(failed_load_message)});
    }
  }
  // Handed over after all results are stored, so the documents of this batch are in place before
  // any page is asked to prepare again.
  for (const std::string& url : ready) hand_over(url, world, frame);
  // Handing over changes which addresses are shown, so an address that was wanted just because a
  // page still showed it drops out here.
  if (!ready.empty()) rebuild_wanted_urls();
}

// The pages that were drawn waiting for the address now show it (when they still ask for it), and all of
// them are prepared again.
void PdfRenderer::hand_over(std::string_view url, const core::WorldContext& world, renderer::FrameContext& frame) {
  const auto waiting = waiting_entities_.find(url);
  if (waiting == waiting_entities_.end()) return;
  // The list is moved out first because erasing the map entry destroys it.
  const std::vector<core::Entity> entities = std::move(waiting->second);
  waiting_entities_.erase(waiting);
  for (const core::Entity entity : entities) {
    // prune_vanished does not clean the waiting lists, so they can still name entities that are
    // gone.
    if (!world.world.contains(entity)) continue;
    const auto requested = requested_urls_.find(entity);
    if (requested != requested_urls_.end() && requested->second == url) {
      shown_urls_.insert_or_assign(entity, std::string(url));
      if (placeholders_.contains(entity)) placeholders_dirty_ = true;
    }
    frame.reprepare_requests.push_back(entity);
  }
}

// A page that left the view before its debounce ran out is not loaded: the loads follow where the view
// comes to rest.
void PdfRenderer::start_due_load(const renderer::FrameContext& frame) {
  // Drops waits that have lost their purpose: the page now asks for another address, the address
  // already has an entry through another page, or the page is out of view. Without a visible set,
  // no page is dropped for being out of view.
  std::erase_if(pending_loads_, [this, &frame](const auto& entry) {
    const auto requested = requested_urls_.find(entry.first);
    return requested == requested_urls_.end() || requested->second != entry.second.url ||
           documents_.contains(entry.second.url) || (frame.visible && !frame.visible->contains(entry.first));
  });
  const double now = now_ms();
  auto due = pending_loads_.end();
  for (auto candidate = pending_loads_.begin(); candidate != pending_loads_.end(); ++candidate) {
    if (candidate->second.due_ms > now) continue;
    // The earliest due time wins and the lower sequence breaks ties: of entries due at 100, 90 and
    // 90 with sequences 1, 2 and 3, the second is taken.
    if (due == pending_loads_.end() || candidate->second.due_ms < due->second.due_ms ||
        (candidate->second.due_ms == due->second.due_ms && candidate->second.sequence < due->second.sequence)) {
      due = candidate;
    }
  }
  if (due == pending_loads_.end()) return;
  // Moved out before the erase, which would otherwise destroy the string that the start still
  // needs.
  const std::string url = std::move(due->second.url);
  pending_loads_.erase(due);
  start_page_load(url);
}

void PdfRenderer::start_page_load(std::string_view url) {
  if (in_flight_url_ || documents_.contains(url)) return;
  // The loading entry goes in before the load starts; other pages asking for this address find it
  // and wait instead of queueing a second load.
  documents_.insert_or_assign(std::string(url), DocumentLoading{});
  in_flight_url_ = std::string(url);
  loads_->start(std::string(url), load_results_);
}

const DocumentLoaded* PdfRenderer::loaded(std::string_view url) const {
  const auto found = documents_.find(url);
  return found == documents_.end() ? nullptr : std::get_if<DocumentLoaded>(&found->second);
}

void PdfRenderer::note_document_ready(core::Entity entity, std::string_view url) {
  note_document_ready(entity, url, loaded(url));
}

void PdfRenderer::note_document_ready(core::Entity entity, std::string_view url, const DocumentLoaded* document) {
  // Until the new document is loaded the page keeps its previous shown address, which in turn
  // keeps that address wanted.
  if (!document) return;
  const auto [shown, inserted] = shown_urls_.try_emplace(entity, url);
  if (!inserted && shown->second != url) shown->second = url;
}

void PdfRenderer::touch_document(std::string_view url) {
  // Addresses without a loaded document stay out of the recency list, so they do not use up places
  // when trim_documents decides what to keep.
  if (loaded(url)) touch_loaded(url);
}

void PdfRenderer::touch_loaded(std::string_view url) {
  // Pages of one address are often drawn one after another: then it is already the most recent.
  if (!document_lru_.empty() && document_lru_.back() == url) return;
  const auto found = std::ranges::find(document_lru_, url);
  if (found != document_lru_.end()) {
    // Moves the address to the most recent end and keeps the order of the others: touching A in A,
    // B, C gives B, C, A.
    std::rotate(found, found + 1, document_lru_.end());
  } else {
    document_lru_.emplace_back(url);
  }
}

void PdfRenderer::wait_for_document(core::Entity entity, std::string_view url) {
  wait_for_document(entity, url, loaded(url));
}

void PdfRenderer::wait_for_document(core::Entity entity, std::string_view url, const DocumentLoaded* document) {
  if (document) return;
  auto waiting = waiting_entities_.find(url);
  if (waiting == waiting_entities_.end()) waiting = waiting_entities_.emplace(std::string(url), std::vector<core::Entity>{}).first;
  // A page may be drawn many times while it waits, so it is added once; otherwise hand_over would
  // request its preparation repeatedly.
  if (std::ranges::find(waiting->second, entity) == waiting->second.end()) waiting->second.push_back(entity);
}

// Keeps the most recently touched documents once more than max_loaded_documents are loaded. Erased
// entries take their DocumentLoaded with them, so pointers obtained earlier through loaded() must
// not be used after this call.
void PdfRenderer::trim_documents() {
  const auto loaded_count = std::ranges::count_if(
      documents_, [](const auto& entry) { return std::holds_alternative<DocumentLoaded>(entry.second); });
  if (static_cast<std::size_t>(loaded_count) <= max_loaded_documents) return;
  std::vector<std::string_view> keep;
  // The running load takes one of the places in advance, so its document has room when it arrives.
  // With a limit of 8 and a load in flight, at most 7 others are kept.
  if (in_flight_url_) keep.push_back(*in_flight_url_);
  for (auto url = document_lru_.rbegin(); url != document_lru_.rend() && keep.size() < max_loaded_documents; ++url) {
    if (std::ranges::find(keep, *url) == keep.end()) keep.push_back(*url);
  }
  std::erase_if(documents_, [&keep](const auto& entry) {
    // Loading entries stay because their result is still to come. Failed ones outside the keep
    // list go too, which lets their address be requested again.
    return !std::holds_alternative<DocumentLoading>(entry.second) && std::ranges::find(keep, entry.first) == keep.end();
  });
  // Pruned last, because keep holds views into the strings of this list.
  std::erase_if(document_lru_, [this](const std::string& url) { return !documents_.contains(url); });
}

}  // namespace quillmere::plugins::pdf
