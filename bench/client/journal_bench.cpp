// What keeping a sent commit in the board's journal costs beside encoding the commit itself.
#include <filesystem>

#include <malloc.h>

#include <benchmark/benchmark.h>

#include "commit_payload.hpp"
#include "quillmere/client/realtime/commit_journal.hpp"
#include "quillmere/client/realtime/messages.hpp"
#include "quillmere/client/util/encoding.hpp"

namespace {

namespace client = quillmere::client;

constexpr std::string_view session = "5b0f7c2e-8f59-4d7b-9a51-3c2d1e0f9a87";

client::RealtimeOutgoing commit(std::uint64_t index, const std::string& id) {
  return {client::RealtimeOutgoing::Commit{"world_commit", id, kavelo::bench::commit_payload(index)}};
}

// The message text of a typical commit, from the item the host hands over. The items are copied outside the
// timing, a batch at a time, so that pausing the timer costs once per batch, not once per commit.
void BM_CommitEncode(benchmark::State& state) {
  const std::string id = client::new_uuid_v4_string();
  const client::RealtimeOutgoing item = commit(7, id);
  std::vector<client::RealtimeOutgoing> batch;
  std::size_t next = 0;
  for (auto _ : state) {
    if (next == batch.size()) {
      state.PauseTiming();
      batch.assign(256, item);
      next = 0;
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(client::outgoing_message_text(std::move(batch[next++]), session, "Desktop"));
  }
}
BENCHMARK(BM_CommitEncode);

// One commit's whole journal life at the usual pace: appended when sent, dropped when its echo comes,
// with `range(0)` commits in flight.
void BM_JournalKeepAndDrop(benchmark::State& state) {
  const auto path = std::filesystem::temp_directory_path() / ("kavelo-journal-bench-" + client::new_uuid_v4_string());
  const std::string text = client::outgoing_message_text(commit(7, client::new_uuid_v4_string()), session, "Desktop");
  const auto in_flight = static_cast<std::size_t>(state.range(0));
  std::vector<std::string> ids;
  for (std::size_t index = 0; index < 4096; ++index) ids.push_back(client::new_uuid_v4_string());
  auto journal = client::CommitJournal::start(path, {"demo-user", "demo-welcome"});
  if (!journal) {
    state.SkipWithError(journal.error().c_str());
    return;
  }
  std::size_t next = 0;
  for (std::size_t index = 0; index < in_flight; ++index) journal->keep(ids[next++ % ids.size()], session, text);
  for (auto _ : state) {
    journal->keep(ids[next % ids.size()], session, text);
    journal->drop(ids[(next - in_flight) % ids.size()]);
    ++next;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  std::filesystem::remove(path);
}
BENCHMARK(BM_JournalKeepAndDrop)->Arg(0)->Arg(8);

// 1,000 sent commits appended to a fresh journal in batches of `range(0)`, each batch flushed to the device
// (`range(1)` 1) or left to the kernel (0), as the connection keeps a burst taken at once.
void BM_JournalAppend1000(benchmark::State& state) {
  constexpr std::size_t commits = 1000;
  const auto path = std::filesystem::temp_directory_path() / ("kavelo-journal-bench-" + client::new_uuid_v4_string());
  const std::string text = client::outgoing_message_text(commit(7, client::new_uuid_v4_string()), session, "Desktop");
  const auto batch = static_cast<std::size_t>(state.range(0));
  const auto durability = state.range(1) != 0 ? client::JournalDurability::synced : client::JournalDurability::buffered;
  std::vector<std::string> ids;
  for (std::size_t index = 0; index < commits; ++index) ids.push_back(client::new_uuid_v4_string());
  std::uint64_t syncs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto journal = client::CommitJournal::start(path, {"demo-user", "demo-welcome"}, {}, durability);
    if (!journal) {
      state.SkipWithError(journal.error().c_str());
      return;
    }
    state.ResumeTiming();
    for (std::size_t index = 0; index < commits; ++index) {
      journal->keep(ids[index], session, text);
      if ((index + 1) % batch == 0) journal->sync();
    }
    journal->sync();
    syncs += journal->syncs();
    state.PauseTiming();
    journal = std::unexpected(std::string());
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * commits));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * commits * text.size()));
  state.counters["flushes"] = benchmark::Counter(static_cast<double>(syncs) / static_cast<double>(state.iterations()));
  std::filesystem::remove(path);
}
BENCHMARK(BM_JournalAppend1000)
    ->ArgsProduct({{1, 10, 100, 1000}, {0, 1}})
    ->ArgNames({"batch", "flush"})
    ->UseRealTime()  // a flush waits for the device, not the processor
    ->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// 32k commits pending at once, kept and then confirmed out of order, beside appending the same records to
// a plain vector.
constexpr std::size_t pending = 32768;

std::vector<std::string> pending_ids() {
  std::vector<std::string> ids;
  for (std::size_t index = 0; index < pending; ++index) ids.push_back(client::new_uuid_v4_string());
  return ids;
}

// Both sides of the comparison allocate megabytes per iteration. With the allocator's defaults, whether those
// come from fresh pages (a page fault each on this kind of machine, more than the work itself) depends on
// which benchmark ran before; with mapping and trimming thresholds far above the sizes involved, each
// iteration reuses the heap the last one freed, and the two figures compare the work.
void keep_the_heap_warm() {
  static const bool once = [] {
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    return true;
  }();
  (void)once;
}

void BM_UnconfirmedKeepAndConfirm(benchmark::State& state) {
  keep_the_heap_warm();
  const auto ids = pending_ids();
  std::vector<std::size_t> order(pending);
  for (std::size_t index = 0; index < pending; ++index) order[index] = (index * 7919) % pending;  // out of order
  const auto text = std::make_shared<const std::string>("{}");
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::string> copies = ids;
    client::UnconfirmedCommits unconfirmed;
    state.ResumeTiming();
    for (auto& id : copies) unconfirmed.keep(std::move(id), text, std::string(session));
    for (const std::size_t index : order) unconfirmed.confirm(ids[index], session);
    benchmark::DoNotOptimize(unconfirmed.size());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pending));
}
BENCHMARK(BM_UnconfirmedKeepAndConfirm)->Unit(benchmark::kMillisecond);

void BM_VectorAppendOfTheSameRecords(benchmark::State& state) {
  keep_the_heap_warm();
  const auto ids = pending_ids();
  const auto text = std::make_shared<const std::string>("{}");
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::string> copies = ids;
    std::vector<client::UnconfirmedCommits::Entry> entries;
    state.ResumeTiming();
    for (auto& id : copies) entries.push_back({std::move(id), text, std::string(session)});
    benchmark::DoNotOptimize(entries.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pending));
}
BENCHMARK(BM_VectorAppendOfTheSameRecords)->Unit(benchmark::kMillisecond);

}  // namespace
