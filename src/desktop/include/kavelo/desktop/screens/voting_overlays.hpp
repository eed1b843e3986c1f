#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kavelo/app/board/board_snapshot.hpp"
#include "kavelo/app/view/voting_rules.hpp"
#include "kavelo/desktop/screens/overlay_kit.hpp"

namespace kavelo::app {
struct AppState;
}

namespace kavelo::desktop {

class TextInput;

// The five overlays of a board vote, stacked in this order: the new-vote dialog, the join prompt, the
// participant's vote bar, the starter's progress panel and the results. Each is rebuilt only when what
// it shows changed; the starter's search field keeps its caret while the list under it follows the text.
class VotingOverlaysLayer : public OverlayLayer {
 public:
  explicit VotingOverlaysLayer(Dispatch dispatch, QWidget* parent = nullptr);
  // The board's element list names the results' candidates; it is read again only when it or the
  // results changed.
  void show_state(const app::AppState& state, double now_ms,
                  const app::Shared<std::vector<app::ElementSummary>>& elements = nullptr);
  // The top bar, the share cluster and the palette, which the vote bar and the starter panel keep clear of.
  void set_bars(std::vector<app::ScreenRect> top_bars, std::optional<app::ScreenRect> left_bar);

  QWidget* new_vote() const { return new_vote_; }
  QWidget* join_prompt() const { return join_prompt_; }
  QWidget* vote_bar() const { return vote_bar_; }
  QWidget* starter_panel() const { return starter_panel_; }
  QWidget* results() const { return results_; }

 protected:
  void place() override;

 private:
  std::vector<app::ScreenRect> top_bars_;
  std::optional<app::ScreenRect> left_bar_;
  struct NewVoteKey {
    std::int64_t votes = 0;
    std::int64_t minutes = 0;
    bool anonymous = false;
    std::size_t selected = 0;
    friend bool operator==(const NewVoteKey&, const NewVoteKey&) = default;
  };
  // The remaining time is not part of a key: its label changes in place once a second.
  struct JoinKey {
    std::string starter;
    bool anonymous = false;
    friend bool operator==(const JoinKey&, const JoinKey&) = default;
  };
  struct BarKey {
    bool anonymous = false;
    std::int64_t allowed = 0;
    std::size_t used = 0;
    friend bool operator==(const BarKey&, const BarKey&) = default;
  };
  struct StarterKey {
    std::vector<app::JoinedParticipant> joined;
    std::size_t done = 0;
    bool expanded = false;
    friend bool operator==(const StarterKey&, const StarterKey&) = default;
  };
  struct ResultsKey {
    std::vector<app::VotingResultRow> rows;
    std::size_t done = 0;
    bool anonymous = false;
    friend bool operator==(const ResultsKey&, const ResultsKey&) = default;
  };

  // The results as last named, and the list they were named from.
  std::vector<app::VotingResultRow> unnamed_results_;
  std::vector<app::VotingResultRow> named_results_;
  app::Shared<std::vector<app::ElementSummary>> named_from_;

  QWidget* build_new_vote(const NewVoteKey& key);
  QWidget* build_join(const JoinKey& key, const std::string& remaining);
  QWidget* build_bar(const BarKey& key, const std::string& remaining);
  QWidget* build_starter(const StarterKey& key, const std::string& search);
  QWidget* build_results(const ResultsKey& key);
  void fill_participants(const std::vector<app::JoinedParticipant>& joined, const std::string& search);

  Dispatch dispatch_;
  std::optional<NewVoteKey> new_vote_key_;
  std::optional<JoinKey> join_key_;
  std::optional<BarKey> bar_key_;
  std::optional<StarterKey> starter_key_;
  std::optional<ResultsKey> results_key_;
  std::optional<std::string> list_search_;
  QWidget* new_vote_ = nullptr;
  QWidget* join_prompt_ = nullptr;
  QWidget* vote_bar_ = nullptr;
  QWidget* starter_panel_ = nullptr;
  QWidget* results_ = nullptr;
  QLabel* join_remaining_ = nullptr;
  QLabel* bar_remaining_ = nullptr;
  TextInput* search_ = nullptr;
  QWidget* participant_list_ = nullptr;
};

}  // namespace kavelo::desktop
