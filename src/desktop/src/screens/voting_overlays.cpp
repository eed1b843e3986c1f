/*
 * Shows the overlays of a vote: the setup dialog, the invitation to join, the voter's bar, the
 * starter's panel and the results. show_state turns the app state into one optional key per
 * overlay, and rebuild deletes and makes anew the overlays whose key changed. The countdown and
 * the participant search are left out of the keys and update their widgets in place, so pointers
 * to those widgets must be cleared whenever their overlay is about to be replaced. place sets
 * positions, also when set_bars reports other bars. Presses leave as messages and come back as new
 * state.
 */
#include "kavelo/desktop/screens/voting_overlays.hpp"

#include <algorithm>

#include <QBoxLayout>
#include <QLabel>
#include <QScrollArea>

#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/theme/button_styles.hpp"
#include "kavelo/app/theme/container_styles.hpp"
#include "kavelo/app/theme/palette.hpp"
#include "kavelo/app/theme/spacing.hpp"
#include "kavelo/app/theme/type_scale.hpp"
#include "kavelo/app/view/placement_rules.hpp"
#include "kavelo/app/view/texts/voting_texts.hpp"
#include "kavelo/desktop/screens/screen_kit.hpp"
#include "kavelo/desktop/widgets/card.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/text_input.hpp"
#include "kavelo/desktop/widgets/text_label.hpp"

namespace kavelo::desktop {
namespace {

namespace spacing = app::theme::spacing;
namespace type_scale = app::theme::type_scale;
namespace voting_texts = app::texts::voting;
namespace theme = app::theme;
namespace vote_colors = app::voting_colors;

theme::ContainerStyle voting_card_style() {
  theme::ContainerStyle style;
  style.background = theme::palette::kWhite;
  style.border.radius = 16;
  style.shadow = theme::Shadow{vote_colors::kCardShadow, 0, 4, 24};
  return style;
}

QLabel* label(std::string_view text, int size, const theme::Color& colour, QWidget* parent) {
  return text_label(text, size, colour, parent);
}

// A rounded text button of fixed size. The primary flag picks the colours: white on violet, or
// dark on light grey; the message is sent whichever it is.
StyledButton* pill_button(std::string_view text, bool primary, MessageFactory message, const Dispatch& dispatch,
                          QWidget* parent) {
  const theme::Color fill = primary ? vote_colors::kViolet : vote_colors::kLightGrey;
  const theme::Color ink = primary ? theme::palette::kWhite : vote_colors::kDark;
  auto* b = new StyledButton(
      [fill, ink](theme::ButtonStatus s) {
        theme::ButtonStyle style;
        theme::Color colour = fill;
        // Hovering keeps the hue and lowers the opacity to 0.85, so one rule serves both fills.
        if (theme::is_hover(s)) colour.a = 0.85F;
        style.background = colour;
        style.text_color = ink;
        style.border.radius = 12;
        return style;
      },
      dispatch, parent);
  b->set_message(std::move(message));
  b->setProperty("kavelo_primary", primary);
  row_layout(b, 0, spacing::kLg, spacing::k4xl)->addWidget(label(text, type_scale::kLead, ink, b), 0, Qt::AlignCenter);
  b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return b;
}

StyledButton* stepper_button(std::string_view glyph, MessageFactory message, const Dispatch& dispatch, QWidget* parent) {
  StyledButton* b = round_button(28, vote_colors::kLightViolet, std::move(message), dispatch, parent);
  QLabel* text = label(glyph, type_scale::kHeading, vote_colors::kViolet, b);
  text->setAlignment(Qt::AlignCenter);
  row_layout(b, 0)->addWidget(text);
  return b;
}

// A card on the dimmed board: the whole layer, the card in its middle.
QWidget* on_backdrop(QWidget* content, QWidget* parent) {
  theme::ContainerStyle dim;
  dim.background = vote_colors::kBackdrop;
  auto* backdrop = new Box(dim, parent);
  QBoxLayout* centre = column_layout(backdrop, 0);
  // Adding the content to the layout also makes the backdrop its parent. That is why the dialogs
  // may create their card without one.
  centre->addWidget(content, 0, Qt::AlignCenter);
  return backdrop;
}

// A width of 0 sets no card width, and the card takes its size from its content.
Card* voting_card(int width, int padding, QWidget* parent) {
  auto* card = new Card(voting_card_style(), parent);
  card->set_padding(padding);
  if (width > 0) card->set_card_width(width);
  return card;
}

// A title on the left and minus, value, plus on the right. message is a factory: it is called
// here, once for each button, with the number that button will ask for.
QWidget* stepper_row(std::string_view title, std::int64_t value, std::function<MessageFactory(std::int64_t)> message,
                     const Dispatch& dispatch, QWidget* parent, const char* name) {
  auto* row = new QWidget(parent);
  row->setObjectName(QLatin1String(name));
  QBoxLayout* line = row_layout(row, spacing::kMd);
  line->setAlignment(Qt::AlignVCenter);
  line->addWidget(label(title, type_scale::kLead, vote_colors::kDark, row));
  line->addStretch(1);
  // The buttons carry the new value itself, not a step: a row showing 5 sends 4 or 6. The number
  // on screen changes when the new state comes back with another key and the card is rebuilt.
  StyledButton* minus = stepper_button("−", message(value - 1), dispatch, row);
  minus->setObjectName(QStringLiteral("stepper-minus"));
  line->addWidget(minus);
  QLabel* shown = label(std::to_string(value), type_scale::kHeading, vote_colors::kDark, row);
  shown->setObjectName(QStringLiteral("stepper-value"));
  line->addWidget(shown);
  StyledButton* plus = stepper_button("+", message(value + 1), dispatch, row);
  plus->setObjectName(QStringLiteral("stepper-plus"));
  line->addWidget(plus);
  return row;
}

// Keeps one overlay in step with its key. Equal keys leave the widget alone; otherwise the old
// widget is deleted at once, and a new one is built if a key is wanted. An empty wanted key thus
// leaves widget null. Pointers held elsewhere to children of the old widget must be cleared before
// the call.
template <typename Key, typename Build>
void rebuild(std::optional<Key>& shown, const std::optional<Key>& wanted, QWidget*& widget, Build build) {
  if (shown == wanted) return;
  delete widget;
  widget = nullptr;
  shown = wanted;
  if (wanted) {
    widget = build(*wanted);
    // Needed because the layer may already be visible, and Qt keeps children added later hidden
    // until they are shown.
    widget->show();
  }
}

// A label whose text changed is drawn again; the same text costs nothing.
void show_text(QLabel* shown, const std::string& text) {
  const QString wanted = QString::fromStdString(text);
  if (shown->text() != wanted) shown->setText(wanted);
}

}  // namespace

VotingOverlaysLayer::VotingOverlaysLayer(Dispatch dispatch, QWidget* parent)
    : OverlayLayer(parent), dispatch_(std::move(dispatch)) {
  setObjectName(QStringLiteral("voting-overlays"));
}

// Works in a fixed order: derive the keys, note whether one changed, rebuild, refresh the texts
// that live outside the keys, and restack and place if there was a change. now_ms feeds the
// countdown alone, so a call that merely brings a later time rebuilds nothing.
void VotingOverlaysLayer::show_state(const app::AppState& state, double now_ms,
                                     const app::Shared<std::vector<app::ElementSummary>>& elements) {
  const app::VotingSnapshot& voting = state.voting;
  const std::string me = state.session.profile ? state.session.profile->id : std::string();
  const app::VotingOverlays shown = app::voting_overlays(voting, me);
  // No selection counts as 0 selected elements. The number is part of the setup dialog's key, as
  // both its hint and its Start button depend on it.
  const std::size_t selected = state.panel.selection ? state.panel.selection->size() : 0;

  std::optional<NewVoteKey> new_vote;
  if (shown.new_vote) new_vote = NewVoteKey{voting.votes_per_participant, voting.minutes, voting.anonymous, selected};
  std::optional<JoinKey> join;
  if (shown.join_prompt) {
    join = JoinKey{app::vote_starter_name(voting), app::vote_is_anonymous(voting)};
  }
  std::optional<BarKey> bar;
  if (shown.vote_bar) {
    const std::int64_t allowed = app::vote_votes_per_participant(voting);
    bar = BarKey{app::vote_is_anonymous(voting), allowed, app::vote_dots_used(app::vote_my_votes_used(voting), allowed)};
  }
  std::optional<StarterKey> starter;
  if (shown.starter_panel) {
    starter = StarterKey{app::vote_joined_participants(voting), app::vote_done_count(voting), voting.participants_expanded};
  }
  std::optional<ResultsKey> results;
  if (shown.results) {
    std::vector<app::VotingResultRow> rows = app::vote_results(voting);
    // name_vote_results changes the rows in place, so the rows as they were before naming are kept
    // for the comparison. Naming is repeated when the results or the element list differ, and
    // otherwise the stored named rows are used again.
    if (rows != unnamed_results_ || elements != named_from_) {
      unnamed_results_ = rows;
      named_from_ = elements;
      app::name_vote_results(rows, elements.get());
      named_results_ = std::move(rows);
    }
    results = ResultsKey{named_results_, app::vote_done_count(voting), app::vote_is_anonymous(voting)};
  }

  // Has to be worked out before the rebuild calls, which overwrite the stored keys; afterwards the
  // two sides would be equal.
  const bool before = new_vote_key_ != new_vote || join_key_ != join || bar_key_ != bar || starter_key_ != starter ||
                      results_key_ != results;
  rebuild(new_vote_key_, new_vote, new_vote_, [this](const NewVoteKey& k) { return build_new_vote(k); });
  // Empty when neither the invitation nor the bar is shown. The builders receive it too, so a new
  // overlay starts with the right time and show_text below finds nothing to change.
  const std::string remaining = join || bar ? app::vote_remaining_text(voting, now_ms) : std::string();
  // The label is a child of the overlay that rebuild is about to delete. If a new overlay follows,
  // its builder sets the pointer again; if not, it stays null and the countdown update skips it.
  if (join_key_ != join) join_remaining_ = nullptr;
  if (bar_key_ != bar) bar_remaining_ = nullptr;
  rebuild(join_key_, join, join_prompt_, [&](const JoinKey& k) { return build_join(k, remaining); });
  rebuild(bar_key_, bar, vote_bar_, [&](const BarKey& k) { return build_bar(k, remaining); });
  // The countdown is the one thing that changes every second: only its label is drawn again.
  if (join_remaining_ != nullptr) show_text(join_remaining_, std::string(voting_texts::kRemainingPrefix) + remaining);
  if (bar_remaining_ != nullptr) show_text(bar_remaining_, remaining);
  if (starter_key_ != starter) {
    // Same rule for the starter panel: the search field and the list die with it. If the new panel
    // is expanded, build_starter sets all three members again.
    list_search_.reset();
    search_ = nullptr;
    participant_list_ = nullptr;
  }
  rebuild(starter_key_, starter, starter_panel_,
          [this, &voting](const StarterKey& k) { return build_starter(k, voting.participant_query); });
  rebuild(results_key_, results, results_, [this](const ResultsKey& k) { return build_results(k); });
  if (search_ != nullptr) {
    // The query is not part of the starter key, so typing does not rebuild the panel and the
    // search field stays the same widget. The list is refilled when the query differs from the one
    // it was last filled for.
    search_->show_value(voting.participant_query);
    if (list_search_ != voting.participant_query) fill_participants(starter_key_->joined, voting.participant_query);
  }
  if (before) {
    // Stacked in their order: later overlays lie above earlier ones.
    for (QWidget* layer : {new_vote_, join_prompt_, vote_bar_, starter_panel_, results_}) {
      if (layer != nullptr) layer->raise();
    }
    // The three dialogs on a dimmed backdrop make the layer modal; the voter's bar and the
    // starter's panel do not.
    set_modal(new_vote_ != nullptr || join_prompt_ != nullptr || results_ != nullptr);
    place();
    refresh_mask();
  }
}

// The dialogs cover the whole layer and centre their card through a layout. The two free cards are
// sized to their content first and then moved by hand.
void VotingOverlaysLayer::place() {
  const QRect area = rect();
  for (QWidget* layer : {new_vote_, join_prompt_, results_}) {
    if (layer != nullptr) layer->setGeometry(area);
  }
  if (vote_bar_ != nullptr) {
    // The cast holds because build_bar returns the Card itself. The dialogs are plain backdrop
    // boxes and must not be treated this way.
    auto* card = static_cast<Card*>(vote_bar_);
    settle_layouts(card);
    card->adjustSize();
    const QMargins m = card->shadow_margins();
    const QRect drawn = card->card_rect();
    const app::Size size{static_cast<float>(drawn.width()), static_cast<float>(drawn.height())};
    // In a low window the bar would reach over the palette's lower buttons.
    const app::Point at =
        app::clear_of_left_bar(app::Point{24.0F, static_cast<float>(height() - 24 - drawn.height())}, size, left_bar_);
    // at is where the drawn card should begin, while the widget also holds the shadow. With a left
    // margin of 20 and at.x = 24, the widget moves to 4.
    card->move(qRound(at.x) - m.left(), qRound(at.y) - m.top());
  }
  if (starter_panel_ != nullptr) {
    // build_starter returns its Card as well, so the cast holds here too.
    auto* card = static_cast<Card*>(starter_panel_);
    settle_layouts(card);
    card->adjustSize();
    const QMargins m = card->shadow_margins();
    const QRect drawn = card->card_rect();
    const app::Point at = app::top_centre_corner(
        static_cast<float>(width()), app::Size{static_cast<float>(drawn.width()), static_cast<float>(drawn.height())},
        top_bars_, 64.0F);
    card->move(qRound(at.x) - m.left(), qRound(at.y) - m.top());
  }
}

// Unchanged bars return early, which spares the layout work and the new mask. Otherwise the cards
// are placed at once, without waiting for the next show_state.
void VotingOverlaysLayer::set_bars(std::vector<app::ScreenRect> top_bars, std::optional<app::ScreenRect> left_bar) {
  if (top_bars == top_bars_ && left_bar == left_bar_) return;
  top_bars_ = std::move(top_bars);
  left_bar_ = left_bar;
  place();
  refresh_mask();
}

// Builds the setup dialog from its key alone. The controls keep no state of their own: a press
// sends a message, and the changed setting returns as a new key that replaces the whole dialog.
QWidget* VotingOverlaysLayer::build_new_vote(const NewVoteKey& key) {
  Card* card = voting_card(360, 24, nullptr);
  card->setObjectName(QStringLiteral("new-vote-card"));
  card->content()->setSpacing(spacing::k2xl);
  card->content()->addWidget(label(voting_texts::kNewVote, type_scale::kTitle, vote_colors::kDark, card));
  QLabel* hint = label(app::new_vote_hint(key.selected), type_scale::kBody, vote_colors::kGrey, card);
  hint->setObjectName(QStringLiteral("new-vote-hint"));
  // The card has a fixed width of 360, so a long hint must wrap to more lines.
  hint->setWordWrap(true);
  card->content()->addWidget(hint);
  card->content()->addWidget(stepper_row(
      voting_texts::kVotes, key.votes,
      [](std::int64_t v) { return message_of(app::msg::VotesPerParticipantChanged{v}); }, dispatch_, card,
      "votes-row"));
  card->content()->addWidget(stepper_row(
      voting_texts::kMinutes, key.minutes, [](std::int64_t v) { return message_of(app::msg::VotingMinutesChanged{v}); },
      dispatch_, card, "minutes-row"));
  auto* anonymous = new QWidget(card);
  QBoxLayout* line = row_layout(anonymous, spacing::kMd);
  line->addWidget(label(voting_texts::kAnonymous, type_scale::kLead, vote_colors::kDark, anonymous));
  line->addStretch(1);
  // Text and colour both follow the present setting: a violet Yes when the vote is anonymous, a
  // grey No when it is not.
  StyledButton* toggle = pill_button(key.anonymous ? voting_texts::kYes : voting_texts::kNo, key.anonymous,
                                     message_of(app::msg::ToggleVotingAnonymous{}), dispatch_, anonymous);
  toggle->setObjectName(QStringLiteral("anonymous-toggle"));
  line->addWidget(toggle);
  card->content()->addWidget(anonymous);
  auto* buttons = new QWidget(card);
  QBoxLayout* row = row_layout(buttons, spacing::kMd);
  StyledButton* cancel =
      pill_button(voting_texts::kCancel, false, message_of(app::msg::CloseVotingSetup{}), dispatch_, buttons);
  cancel->setObjectName(QStringLiteral("new-vote-cancel"));
  row->addWidget(cancel);
  row->addStretch(1);
  // A vote needs at least two selected elements. With 0 or 1 the Start button is drawn grey and a
  // press closes the setup instead of starting; with 2 or more it is violet and sends StartVoting.
  const bool can_start = key.selected >= 2;
  StyledButton* start = pill_button(
      voting_texts::kStart, can_start,
      can_start ? message_of(app::msg::StartVoting{}) : message_of(app::msg::CloseVotingSetup{}), dispatch_, buttons);
  start->setObjectName(QStringLiteral("new-vote-start"));
  row->addWidget(start);
  card->content()->addWidget(buttons);
  QWidget* layer = on_backdrop(card, this);
  layer->setObjectName(QStringLiteral("new-vote"));
  return layer;
}

// The remaining time comes as a separate argument and not in the key, since a key that changed
// each second would rebuild the dialog each second.
QWidget* VotingOverlaysLayer::build_join(const JoinKey& key, const std::string& remaining) {
  Card* card = voting_card(400, 28, nullptr);
  card->setObjectName(QStringLiteral("join-card"));
  card->content()->setSpacing(spacing::kXl);
  // Adds one centred line to the card and returns its label, so that the countdown line can be
  // kept for later updates.
  const auto centred = [&](std::string_view text, int size, const theme::Color& colour) {
    QLabel* l = label(text, size, colour, card);
    l->setAlignment(Qt::AlignHCenter);
    card->content()->addWidget(l);
    return l;
  };
  centred(voting_texts::kStarted, type_scale::kDisplay, vote_colors::kDark);
  centred(std::string(voting_texts::kByPrefix) + key.starter, type_scale::kSubheading, vote_colors::kGrey);
  centred(key.anonymous ? voting_texts::kVotesAnonymous : voting_texts::kVotesNamed, type_scale::kBodyLarge,
          vote_colors::kGrey);
  // Kept so that show_state can change the time in place. It must put the same prefix before the
  // time as here, or the text would change on the first update.
  join_remaining_ =
      centred(std::string(voting_texts::kRemainingPrefix) + remaining, type_scale::kBodyLarge, vote_colors::kDark);
  join_remaining_->setObjectName(QStringLiteral("join-remaining"));
  auto* buttons = new QWidget(card);
  QBoxLayout* row = row_layout(buttons, spacing::kXl);
  row->addWidget(pill_button(voting_texts::kJoin, true, message_of(app::msg::JoinVoting{}), dispatch_, buttons));
  row->addWidget(pill_button(voting_texts::kDecline, false, message_of(app::msg::DeclineVoting{}), dispatch_, buttons));
  card->content()->addWidget(buttons, 0, Qt::AlignHCenter);
  QWidget* layer = on_backdrop(card, this);
  layer->setObjectName(QStringLiteral("join-prompt"));
  return layer;
}

// The bar sits on the layer without a backdrop, so the card's parent is the layer and the card
// itself is returned, as place expects.
QWidget* VotingOverlaysLayer::build_bar(const BarKey& key, const std::string& remaining) {
  Card* card = voting_card(0, 16, this);
  card->setObjectName(QStringLiteral("vote-bar"));
  auto* row = new QWidget(card);
  QBoxLayout* line = row_layout(row, spacing::kXl);
  line->setAlignment(Qt::AlignVCenter);
  auto* texts = new QWidget(row);
  QBoxLayout* column = column_layout(texts, spacing::kXs);
  column->addWidget(label(voting_texts::kCastVotes, type_scale::kHeading, vote_colors::kDark, texts));
  column->addWidget(label(key.anonymous ? voting_texts::kVotesAnonymous : voting_texts::kVotesNamed, type_scale::kBody,
                          vote_colors::kGrey, texts));
  line->addWidget(texts);
  line->addSpacing(spacing::k6xl);
  auto* dots = new QWidget(row);
  dots->setObjectName(QStringLiteral("vote-dots"));
  QBoxLayout* dot_line = row_layout(dots, spacing::kMd);
  // One dot per allowed vote, the used ones first: with 5 allowed and 2 used, dots 0 and 1 are
  // violet and 2 to 4 are pale. An allowance of zero or less gives no dots.
  for (std::int64_t i = 0; i < std::max<std::int64_t>(key.allowed, 0); ++i) {
    const bool used = static_cast<std::size_t>(i) < key.used;
    // A radius of 14 on a square of 28 makes a full circle.
    auto* dot = new Box(theme::rounded_fill_style(used ? vote_colors::kViolet : vote_colors::kTrack, 14), dots);
    dot->setObjectName(used ? QStringLiteral("vote-dot-used") : QStringLiteral("vote-dot"));
    dot->setFixedSize(28, 28);
    dot_line->addWidget(dot);
  }
  line->addWidget(dots);
  line->addSpacing(spacing::k6xl);
  line->addWidget(pill_button(voting_texts::kFinish, true, message_of(app::msg::FinishMyVoting{}), dispatch_, row));
  // Kept for show_state, which renews this text without rebuilding the bar.
  bar_remaining_ = label(remaining, type_scale::kLead, vote_colors::kGrey, row);
  bar_remaining_->setObjectName(QStringLiteral("vote-remaining"));
  // As wide as the longest time it counts down from, so that the card keeps its size as the digits change.
  bar_remaining_->setMinimumWidth(bar_remaining_->fontMetrics().horizontalAdvance(QStringLiteral("00:00")));
  line->addWidget(bar_remaining_);
  line->addWidget(pill_button("✕", false, message_of(app::msg::DismissVotingNotice{}), dispatch_, row));
  card->content()->addWidget(row);
  return card;
}

// Builds the starter's panel: a header with the counts and the end button, a progress track and,
// when expanded, a search field over a scrolling list. The search text is an argument and not part
// of the key, so it fills a new field without causing a rebuild.
QWidget* VotingOverlaysLayer::build_starter(const StarterKey& key, const std::string& search) {
  Card* card = voting_card(0, 16, this);
  card->setObjectName(QStringLiteral("starter-panel"));
  card->content()->setSpacing(spacing::kLg);
  auto* header = new QWidget(card);
  QBoxLayout* line = row_layout(header, spacing::kXl);
  line->setAlignment(Qt::AlignVCenter);
  auto* people = new StyledButton([](theme::ButtonStatus s) { return theme::soft_slate_button_style(s); }, dispatch_, header);
  people->set_message(message_of(app::msg::ToggleVotingParticipants{}));
  people->setObjectName(QStringLiteral("joined-button"));
  const std::string joined = std::to_string(key.joined.size()).append(voting_texts::kJoinedSuffix);
  row_layout(people, 0, spacing::kSm, spacing::kLg)
      ->addWidget(label(joined, type_scale::kBodyLarge, vote_colors::kDark, people));
  line->addWidget(people);
  // Done out of joined, so 3 voters ready out of 5 read as 3/5 before the suffix.
  const std::string voted =
      std::to_string(key.done) + "/" + std::to_string(key.joined.size()) + std::string(voting_texts::kVotedSuffix);
  QLabel* progress_text = label(voted, type_scale::kLead, vote_colors::kDark, header);
  progress_text->setObjectName(QStringLiteral("voted-count"));
  line->addWidget(progress_text);
  line->addStretch(1);
  StyledButton* end = pill_button(voting_texts::kEndVoting, true, message_of(app::msg::EndVoting{}), dispatch_, header);
  end->setObjectName(QStringLiteral("end-voting"));
  line->addWidget(end);
  card->content()->addWidget(header);
  // 460 wide, or as wide as the header needs: its button is never cut.
  settle_layouts(header);
  // The wider of the two wins, and the card adds its padding of 16 on both sides. A header that
  // needs 500 gives a track of 500 and a card of 532.
  const int inner = std::max(qRound(app::vote_track_width), header->sizeHint().width());
  card->set_card_width(inner + 32);
  auto* track = new Box(theme::rounded_fill_style(vote_colors::kTrack, 3), card);
  track->setObjectName(QStringLiteral("vote-track"));
  track->setFixedSize(inner, 6);
  auto* fill = new Box(theme::rounded_fill_style(vote_colors::kViolet, 3), track);
  fill->setObjectName(QStringLiteral("vote-progress"));
  // The fill is a child of the track without a layout, so its width is set by hand, and Qt cuts it
  // at the track's edges. A change in either count changes the key and builds a new panel, so the
  // width is not updated later.
  fill->setGeometry(0, 0, qRound(app::vote_progress_width(key.done, key.joined.size(), static_cast<float>(inner))), 6);
  card->content()->addWidget(track);
  if (key.expanded) {
    // search_ and participant_list_ are set together in this branch. In a collapsed panel both
    // stay null, as show_state left them, and its search_ test then guards the list as well.
    search_ = text_input({.id = "vote-search",
                          .placeholder = voting_texts::kSearchByName,
                          .on_change = text_message_of<app::msg::VotingParticipantQueryChanged>(),
                          .on_submit = {}},
                         search, dispatch_, card);
    search_->setTextMargins(8, 8, 8, 8);
    card->content()->addWidget(search_);
    auto* scroll = new QScrollArea(card);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(220);
    scroll->viewport()->setAutoFillBackground(false);
    // Made without a parent because setWidget below hands it to the scroll area, which owns it
    // from then on.
    participant_list_ = new QWidget;
    participant_list_->setObjectName(QStringLiteral("vote-participants"));
    column_layout(participant_list_, spacing::kSm);
    scroll->setWidget(participant_list_);
    card->content()->addWidget(scroll);
    // Filled here already, which also records the query, so the check in show_state does not fill
    // the new list a second time.
    fill_participants(key.joined, search);
  }
  return card;
}

// Replaces the list's rows with the participants that match the search. participant_list_ and its
// layout must exist: build_starter calls this after making them, and show_state after finding
// search_ set.
void VotingOverlaysLayer::fill_participants(const std::vector<app::JoinedParticipant>& joined, const std::string& search) {
  // Remembered so that show_state can tell whether the list still fits the current query.
  list_search_ = search;
  QLayout* list = participant_list_->layout();
  clear_layout(list);
  for (const app::JoinedParticipant& person : app::filter_joined_participants(joined, search)) {
    auto* row = new QWidget(participant_list_);
    row->setObjectName(QStringLiteral("vote-participant"));
    QBoxLayout* line = row_layout(row, spacing::kMd);
    line->addWidget(label(person.name, type_scale::kBodyLarge, vote_colors::kDark, row));
    line->addStretch(1);
    line->addWidget(label(person.done ? voting_texts::kVoted : voting_texts::kWaiting, type_scale::kBody,
                          person.done ? vote_colors::kDone : vote_colors::kGrey, row));
    list->addWidget(row);
  }
  // The stretch takes the free height below, so a few rows stay at the top instead of spreading
  // out. It was cleared with the rows and must be added again; the cast holds because
  // column_layout made this layout.
  static_cast<QBoxLayout*>(list)->addStretch(1);
}

// Builds the results as one column of fixed width, with a line for each row of the key and, in a
// named vote, the voters beneath it. The rows are shown in the order the key holds them.
QWidget* VotingOverlaysLayer::build_results(const ResultsKey& key) {
  auto* column = new QWidget;
  column->setObjectName(QStringLiteral("results-column"));
  constexpr int column_width = 420;
  column->setFixedWidth(column_width);
  QBoxLayout* lines = column_layout(column, spacing::kSm);
  auto* header = new QWidget(column);
  QBoxLayout* head = row_layout(header, spacing::kMd);
  head->addWidget(label(voting_texts::kResultsTitle, type_scale::kHeading, vote_colors::kDark, header));
  head->addStretch(1);
  head->addWidget(
      pill_button(voting_texts::kClose, false, message_of(app::msg::CloseVotingResults{}), dispatch_, header));
  lines->addWidget(header);
  QLabel* summary = label(app::vote_results_summary(key.rows, key.done, key.anonymous), type_scale::kBody,
                          vote_colors::kGrey, column);
  summary->setObjectName(QStringLiteral("results-summary"));
  lines->addWidget(summary);
  // The first row's count serves as the top one when the counts are coloured, so the rows must
  // come with the highest count first. With no rows it is 0 and the loop below does not run.
  const std::uint32_t top = key.rows.empty() ? 0 : key.rows.front().count;
  int rank = 1;
  for (const app::VotingResultRow& result : key.rows) {
    auto* row = new QWidget(column);
    row->setObjectName(QStringLiteral("result-row"));
    QBoxLayout* line = row_layout(row, spacing::kMd);
    // The number is the row's position, not a shared place: counts of 3, 3 and 1 are numbered 1, 2
    // and 3.
    QLabel* place = label(std::to_string(rank++) + ".", type_scale::kLead, vote_colors::kGrey, row);
    line->addWidget(place);
    QLabel* name = label(result.name, type_scale::kLead, vote_colors::kDark, row);
    name->setObjectName(QStringLiteral("result-name"));
    name->setTextFormat(Qt::PlainText);  // an element's title is the users' text, never markup
    line->addWidget(name, 1);
    QLabel* count =
        label(std::to_string(result.count), type_scale::kLead, app::vote_count_color(result.count, top), row);
    count->setObjectName(QStringLiteral("result-count"));
    line->addWidget(count);
    // The column has a fixed width: a long name is cut with "…" and shown whole in its tooltip.
    const int room = column_width - place->sizeHint().width() - count->sizeHint().width() - 2 * line->spacing();
    const QString whole = name->text();
    const QString shown = name->fontMetrics().elidedText(whole, Qt::ElideRight, std::max(room, 0));
    if (shown != whole) {
      name->setText(shown);
      name->setToolTip(whole);
      // A widget that is transparent for mouse events gets no hover and so shows no tooltip. The
      // attribute is cleared just for names that were cut, since the others have no tooltip to
      // show.
      name->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    }
    lines->addWidget(row);
    // The names appear in a vote that is not anonymous, and a row without voters gets no empty
    // line.
    if (!key.anonymous && !result.voters.empty()) {
      std::string names;
      // The separator goes before each name but the first: voters A, B and C give "A, B, C".
      for (const std::string& voter : result.voters) names += (names.empty() ? "" : ", ") + voter;
      QLabel* voters = label(names, type_scale::kSmall, vote_colors::kGrey, column);
      voters->setObjectName(QStringLiteral("result-voters"));
      lines->addWidget(voters);
    }
  }
  // On a card of its own, as the other dialogs of the vote: over the dimmed board bare text is unreadable.
  Card* card = voting_card(0, 24, nullptr);
  card->setObjectName(QStringLiteral("results-card"));
  card->content()->addWidget(column);
  QWidget* layer = on_backdrop(card, this);
  layer->setObjectName(QStringLiteral("voting-results"));
  return layer;
}

}  // namespace kavelo::desktop
