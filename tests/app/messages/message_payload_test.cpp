#include "kavelo/app/messages/message.hpp"

#include <atomic>
#include <cstdlib>
#include <new>
#include <variant>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "kavelo/app/state/voting_snapshot.hpp"

// operator new below allocates with malloc, so freeing with free matches; GCC cannot see that through
// the replacement.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Every allocation of this test binary is counted, so a test can show that a step allocated nothing.
// The whole unaligned family is replaced, nothrow and array forms too: a runtime that brings its own
// operators (AddressSanitizer's) would otherwise pair its nothrow new, which std::stable_sort uses for its
// buffer, with the delete below.
namespace {
std::atomic<std::size_t> allocation_count{0};

void* counted_malloc(std::size_t size) noexcept {
  allocation_count.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}
}  // namespace

void* operator new(std::size_t size) {
  if (void* memory = counted_malloc(size)) return memory;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* memory = counted_malloc(size)) return memory;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted_malloc(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted_malloc(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

namespace kavelo::app {
namespace {

nlohmann::json large_voting_state() {
  nlohmann::json participants = nlohmann::json::array();
  for (int i = 0; i < 5000; ++i) participants.push_back({{"userId", "user-" + std::to_string(i)}, {"name", "Участник"}});
  return {{"status", "active"}, {"participants", std::move(participants)}};
}

// Shaped like the dispatcher: takes the message it is handed and moves the payload into the state.
void receive(Message&& message, VotingSnapshot& voting) {
  if (auto* loaded = get_if<msg::VotingLoaded>(&message); loaded && loaded->result) {
    voting.state = std::move(*loaded->result);
  }
}

TEST(MessagePayload, LargeJsonReachesTheStateUncopied) {
  nlohmann::json state = large_voting_state();

  std::size_t before = allocation_count.load();
  Message message(std::in_place_type<msg::VotingLoaded>, JsonValue(std::move(state)));
  EXPECT_EQ(allocation_count.load() - before, 1U);  // the box that holds the value, nothing of the value

  VotingSnapshot voting;
  before = allocation_count.load();
  receive(std::move(message), voting);
  EXPECT_EQ(allocation_count.load() - before, 0U);

  ASSERT_TRUE(voting.state);
  EXPECT_EQ(voting.state->get()["participants"].size(), 5000U);
}

TEST(MessagePayload, CopyingThePayloadWouldCopyTheValue) {
  // The counter sees a deep copy; without this, the test above could pass on a counter that counts nothing.
  const msg::VotingLoaded loaded{JsonValue(large_voting_state())};
  const std::size_t before = allocation_count.load();
  msg::VotingLoaded copy = loaded;
  EXPECT_GT(allocation_count.load() - before, 5000U);
  EXPECT_EQ(copy.result->get()["participants"].size(), 5000U);
}

}  // namespace
}  // namespace kavelo::app
