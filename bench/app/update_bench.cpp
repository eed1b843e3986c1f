#include <atomic>
#include <string>

#include <benchmark/benchmark.h>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <nlohmann/json.hpp>

#include "kavelo/app/service/board_lists.hpp"
#include "kavelo/app/tasks/runner.hpp"
#include "kavelo/app/tasks/timer_service.hpp"

namespace {

using namespace kavelo::app;

std::string board_list_answer(int count) {
  nlohmann::json list = nlohmann::json::array();
  for (int i = 0; i < count; ++i) {
    list.push_back({{"id", "board-" + std::to_string(i)},
                    {"title", "Доска номер " + std::to_string(i)},
                    {"created_at", "2024-03-01T10:00:00Z"},
                    {"is_favorite", i % 7 == 0},
                    {"project_id", "project-" + std::to_string(i % 13)},
                    {"preview_url", "https://cdn.example/previews/" + std::to_string(i) + ".png"},
                    {"owner_id", "user-" + std::to_string(i % 5)},
                    {"owner_username", "owner" + std::to_string(i % 5)}});
  }
  return nlohmann::json{{"boards", list}}.dump();
}

// The reference: parsing the same answer, nothing more.
void BM_ParseBoardAnswerBare(benchmark::State& state) {
  const std::string body = board_list_answer(5000);
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(body));
}
BENCHMARK(BM_ParseBoardAnswerBare)->Unit(benchmark::kMillisecond);

void BM_DecodeBoardSummaries(benchmark::State& state) {
  const std::string body = board_list_answer(5000);
  for (auto _ : state) benchmark::DoNotOptimize(boards_from_body(body));
}
BENCHMARK(BM_DecodeBoardSummaries)->Unit(benchmark::kMillisecond);

constexpr int job_count = 10'000;

// The reference: the same number of empty handlers posted straight to a pool.
void BM_PostBare(benchmark::State& state) {
  boost::asio::thread_pool pool{4};
  for (auto _ : state) {
    std::atomic<int> left{job_count};
    for (int i = 0; i < job_count; ++i) boost::asio::post(pool, [&left] { left.fetch_sub(1); });
    while (left.load() != 0) {
    }
  }
  pool.join();
}
BENCHMARK(BM_PostBare)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RunnerNoOpJobs(benchmark::State& state) {
  boost::asio::thread_pool pool{4};
  AsioTimerService timers{pool};
  std::atomic<int> left{0};
  Runner runner{pool, timers, [&left](MessagePtr) { left.fetch_sub(1); }, {}};
  for (auto _ : state) {
    left.store(job_count);
    for (int i = 0; i < job_count; ++i) {
      runner.start(Task::job(Job{"noop", {}, {}, [] { return make_message<msg::Tick>(); }}));
    }
    while (left.load() != 0) {
    }
  }
  pool.join();
}
BENCHMARK(BM_RunnerNoOpJobs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
