// Every decoder of outside input grows linearly with its input and refuses nesting past the JSON limit
// without walking it. Each family is timed at n and 8n (the least CPU time of five runs); 8n may take at
// most 12 times as long as n, give or take 100 ms for the larger input leaving the cache. Each n is chosen
// so that a quadratic path takes seconds at 8n.
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/cpu_timing.hpp"
#include "kavelo/app/service/list_readers.hpp"
#include "quillmere/client/realtime/messages.hpp"
#include "quillmere/core/components/json_decode.hpp"
#include "quillmere/utils/image_decode.hpp"

namespace {

using nlohmann::json;
using namespace quillmere::client;

// A frame handled against fresh channels, as the realtime session hands it over.
FrameVerdict handle_frame(const std::string& text) {
  auto [events_tx, events_rx] = make_channel<RealtimeEvent>();
  auto [presence_tx, presence_rx] = make_channel<RemotePreview>();
  auto [participants_tx, participants_rx] = make_channel<ParticipantList>();
  std::int64_t last_seq = 0;
  IncomingContext context{"own-session", last_seq, events_tx, presence_tx, participants_tx, nullptr};
  return handle_incoming_text(text, context);
}

std::string repeated(std::string_view piece, std::size_t count) {
  std::string text;
  text.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) text += piece;
  return text;
}

// A JPEG's start, `segments` comment segments of 1000 bytes, then its frame header (8 × 4 pixels).
std::vector<std::uint8_t> jpeg_with_comments(std::size_t segments) {
  std::vector<std::uint8_t> bytes = {0xFF, 0xD8};
  for (std::size_t i = 0; i < segments; ++i) {
    bytes.insert(bytes.end(), {0xFF, 0xFE, 0x03, 0xEA});
    bytes.insert(bytes.end(), 998, 'c');
  }
  // Baseline frame header: precision 8, height 4, width 8, one component, then a minimal scan start.
  bytes.insert(bytes.end(), {0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x04, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00});
  bytes.insert(bytes.end(), {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00});
  return bytes;
}

struct Family {
  const char* name;
  std::size_t n;
  // Builds the input of size `n` and gives the step to time.
  std::function<std::function<void()>(std::size_t n)> prepare;
};

double best_seconds(const std::function<void()>& step) { return kavelo::testing::best_cpu_seconds(step); }

TEST(DecoderGrowth, EightTimesTheInputTakesAtMostTwelveTimesAsLong) {
  const Family families[] = {
      {"outside JSON text, wide", 64 * 1024,
       [](std::size_t n) {
         auto text = std::make_shared<std::string>("[" + repeated("{\"a\":[1,\"x\"]},", n) + "0]");
         return [text] { ASSERT_TRUE(quillmere::core::json_decode::parse_outside_json(*text)); };
       }},
      {"realtime commit frame, many operations", 16 * 1024,
       [](std::size_t n) {
         auto text = std::make_shared<std::string>(R"({"type":"commit","seq":1,"session_id":"other","payload":{"ops":[)" +
                                                   repeated(R"({"op":"delete","entity":4294967297},)", n) +
                                                   R"({"op":"delete","entity":4294967297}]}})");
         return [text] { EXPECT_EQ(handle_frame(*text), FrameVerdict::Continue); };
       }},
      {"realtime participant list", 16 * 1024,
       [](std::size_t n) {
         auto text = std::make_shared<std::string>(R"({"type":"sessions_update","users":[)" +
                                                   repeated(R"({"session_id":"s","display_name":"Анна"},)", n) + "1]}");
         return [text] { EXPECT_EQ(handle_frame(*text), FrameVerdict::Continue); };
       }},
      {"voting participants by voter", 4 * 1024,
       [](std::size_t n) {
         json participants = json::array();
         json ids = json::array();
         for (std::size_t i = 0; i < n; ++i) {
           participants.push_back({{"userId", "user-" + std::to_string(i)}, {"name", "Участник"}});
           ids.push_back("user-" + std::to_string(n - 1 - i));
         }
         auto state = std::make_shared<json>(json{{"participants", std::move(participants)}});
         auto voters = std::make_shared<json>(json{{"a", std::move(ids)}});
         return [state, voters, n] {
           const kavelo::app::VotingParticipants named(state.get());
           const json candidates = json::array({"a"});
           kavelo::app::JsonArrayWalk walk(candidates);
           const auto result = kavelo::app::read_voting_participants(walk, nullptr, voters.get(), named);
           ASSERT_TRUE(result);
           EXPECT_EQ(result->voter_names.size(), n);
         };
       }},
      {"image header after many segments", 512,
       [](std::size_t n) {
         auto bytes = std::make_shared<std::vector<std::uint8_t>>(jpeg_with_comments(n));
         return [bytes] {
           const auto size = quillmere::utils::read_image_size(*bytes);
           ASSERT_TRUE(size) << size.error();
           EXPECT_EQ(size->width, 8U);
         };
       }},
  };
  for (const Family& family : families) {
    SCOPED_TRACE(family.name);
    const std::size_t n = family.n / kavelo::testing::instrumented_size_divisor;
    const double small = best_seconds(family.prepare(n));
    const double large = best_seconds(family.prepare(8 * n));
    EXPECT_LE(large, 12 * small + 0.1) << small << " s at n, " << large << " s at 8n";
  }
}

// Nesting far past the limit is refused before a tree is built, quickly and without deep recursion.
TEST(DecoderDepth, NestingFarPastTheLimitIsRefusedCheaply) {
  const std::size_t depth = 200'000;
  const std::string arrays = repeated("[", depth) + repeated("]", depth);
  const std::string objects = repeated("{\"a\":", depth) + "1" + repeated("}", depth);
  const std::string at_limit = repeated("[", quillmere::core::json_decode::max_nesting) +
                               repeated("]", quillmere::core::json_decode::max_nesting);
  const std::string past_limit = "[" + at_limit + "]";
  EXPECT_TRUE(quillmere::core::json_decode::parse_outside_json(at_limit));
  for (const std::string* text : {&arrays, &objects, &past_limit}) {
    const auto parsed = quillmere::core::json_decode::parse_outside_json(*text);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), "recursion limit exceeded");
  }
  // A frame: dropped, the connection going on.
  const std::string frame = R"({"type":"commit","seq":1,"session_id":"other","payload":{"ops":)" + arrays + "}}";
  const double start = kavelo::testing::thread_cpu_seconds();
  EXPECT_EQ(handle_frame(frame), FrameVerdict::Continue);
  EXPECT_LT(kavelo::testing::thread_cpu_seconds() - start, 1.0);
}

}  // namespace
