#include "update/handlers.hpp"

// The kinds whose handling later work fills in: each takes its message, changes nothing and starts
// nothing, so the dispatcher already records the activity it brings.
namespace kavelo::app {

#define KAVELO_LATER_HANDLER(Variant) \
  Task handle(HandlerContext&, msg::Variant&&) { return Task::none(); }

KAVELO_LATER_HANDLER(Summon)
KAVELO_LATER_HANDLER(FollowUser)
KAVELO_LATER_HANDLER(StopFollowing)
KAVELO_LATER_HANDLER(TogglePresenting)
KAVELO_LATER_HANDLER(FollowPresenter)
KAVELO_LATER_HANDLER(ToggleTimerPanel)
KAVELO_LATER_HANDLER(CloseTimerPanel)
KAVELO_LATER_HANDLER(TimerStartPause)
KAVELO_LATER_HANDLER(TimerReset)
KAVELO_LATER_HANDLER(TimerAdjust)
KAVELO_LATER_HANDLER(TimerSetDuration)
KAVELO_LATER_HANDLER(StartVoting)
KAVELO_LATER_HANDLER(JoinVoting)
KAVELO_LATER_HANDLER(DeclineVoting)
KAVELO_LATER_HANDLER(EndVoting)
KAVELO_LATER_HANDLER(FinishMyVoting)
KAVELO_LATER_HANDLER(CloseVotingResults)
KAVELO_LATER_HANDLER(VotingLoaded)
KAVELO_LATER_HANDLER(AudioBytesLoaded)
KAVELO_LATER_HANDLER(VideoSourceResolved)
KAVELO_LATER_HANDLER(ToggleVideoPause)
KAVELO_LATER_HANDLER(ToggleVideoMute)
KAVELO_LATER_HANDLER(VideoSeekDragged)
KAVELO_LATER_HANDLER(VideoSeekReleased)

#undef KAVELO_LATER_HANDLER

}  // namespace kavelo::app
