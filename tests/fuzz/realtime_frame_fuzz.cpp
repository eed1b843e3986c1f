// Text frames from the realtime service as the session reads them: a commit, a presence update, the
// participant list, a resync, or anything else. Each is dispatched or ignored; none may break the session.
// A commit's seq only ever moves the last seen one forward.
#include "fuzz_input.hpp"
#include "quillmere/client/realtime/messages.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmere::client;
  auto [events_tx, events_rx] = make_channel<RealtimeEvent>();
  auto [presence_tx, presence_rx] = make_channel<RemotePreview>();
  auto [participants_tx, participants_rx] = make_channel<ParticipantList>();
  UnconfirmedCommits unconfirmed;
  unconfirmed.keep("pending-1", std::make_shared<const std::string>("{}"));
  unconfirmed.keep("pending-2", std::make_shared<const std::string>("{}"));
  constexpr std::int64_t start_seq = 10;
  std::int64_t last_seq = start_seq;
  IncomingContext context{"own-session", last_seq, events_tx, presence_tx, participants_tx, &unconfirmed};
  (void)handle_incoming_text(kavelo::fuzz::as_text(data, size), context);
  if (last_seq < start_seq) kavelo::fuzz::fail("the last seen seq went back");
  if (unconfirmed.size() > 2) kavelo::fuzz::fail("a frame added an unconfirmed commit");
  while (events_rx.try_receive()) {
  }
  while (presence_rx.try_receive()) {
  }
  while (participants_rx.try_receive()) {
  }
  return 0;
}
