/*
 * Keeps the whole dialog in one ShareState and talks to the service through jobs. Opening resets
 * that state and loads the members and the board record, which fill it when they arrive. A member
 * or access change raises share_busy and starts a job; ShareChangeDone lowers the flag and reloads
 * what is shown. The people search waits after each edit and uses a generation counter to drop
 * waits that were overtaken. Embed tokens have their own answer, EmbedTokenLoaded, which also
 * lowers share_busy.
 */
#include <array>
#include <set>

#include <nlohmann/json.hpp>

#include "kavelo/app/service/rest_transport.hpp"
#include "kavelo/app/service/share_jobs.hpp"
#include "kavelo/app/settings/local_files.hpp"
#include "kavelo/app/tasks/timer_tasks.hpp"
#include "kavelo/app/view/board_list_rules.hpp"
#include "kavelo/app/view/home_rules.hpp"
#include "update/handlers.hpp"
#include "quillmere/core/json/json_fields.hpp"

// The share dialog of one board, captured when it opens: members, the people search, member changes, the
// link's access, the copied link and the embed code. Results that arrive after closing still land in the
// state; only a finished change checks whether the dialog is open before reloading the members.
namespace kavelo::app {

namespace json_fields = quillmere::core::json_fields;

namespace {

// The position is the number used in the state and in messages, so the order matters: role 1 is
// "editor". The first entry doubles as the fallback of name_of and has to stay the lowest right.
constexpr std::array<std::string_view, 3> role_names = {"viewer", "editor", "owner"};
// The order has to agree with link_access_index, which maps the same names back to numbers.
constexpr std::array<std::string_view, 3> link_access_names = {"none", "viewer", "editor"};

// An index outside the table names nothing the service knows; the lowest right is the safe reading.
std::string name_of(const std::array<std::string_view, 3>& names, std::uint8_t index) {
  // Role 2 gives "owner", while role 7 gives "viewer"; link access 7 gives "none".
  return std::string(index < names.size() ? names[index] : names.front());
}

// Everything a sharing job is given: the API base of now, a copy of the token and the dialog's board.
struct ShareCall {
  std::string api_base;
  std::optional<std::string> token;
  std::string board_id;
};

// Reads the board id from the state, so share_board_id has to be set before any job is built. The
// copies keep a running job independent of a dialog opened later for another board.
ShareCall share_call(const AppState& state) {
  return ShareCall{api_base_url(), state.session.auth_token, state.share.share_board_id};
}

Task members_reload(const AppState& state) {
  ShareCall call = share_call(state);
  // Built before the call is taken apart: api_base is moved away in the next statement. The other
  // handlers that use a ShareCall keep the same order.
  ServiceTransport transport = rest_transport(call.api_base);
  return Task::job(load_board_members(std::move(call.api_base), std::move(call.token), std::move(call.board_id),
                                      std::move(transport)));
}

Task board_record_reload(const AppState& state) {
  ShareCall call = share_call(state);
  ServiceTransport transport = rest_transport(call.api_base);
  return Task::job(load_share_board(std::move(call.api_base), std::move(call.token), std::move(call.board_id),
                                    std::move(transport)));
}

// The reverse of link_access_names: "editor" gives 2. Any text other than the two listed, an empty
// one included, reads as 0, no access.
std::uint8_t link_access_index(std::string_view name) {
  if (name == "viewer") return 1;
  if (name == "editor") return 2;
  return 0;
}

// The clipboard write and the timer are separate tasks of one batch. The timer leads to
// CopyNoticeExpired, which takes the notice down; the caller raises its own flag first.
Task copy_with_notice(std::string text) {
  std::vector<Task> tasks;
  tasks.push_back(Task::toolkit(toolkit::ClipboardWrite{std::move(text)}));
  tasks.push_back(Task::job(expire_copy_notice()));
  return Task::batch(std::move(tasks));
}

}  // namespace

Task handle(HandlerContext& context, msg::OpenShareDialog&& message) {
  context.state.home.board_menu.reset();
  ShareState& share = context.state.share;
  share.share_open = true;
  // Has to come before the two reloads below, which take the board id from the state.
  share.share_board_id = std::move(message.board_id);
  share.share_search_text.clear();
  share.share_members.clear();
  share.share_search_results.clear();
  share.embed_section_open = false;
  share.embed_token.reset();
  share.link_copied = false;
  share.embed_copied = false;
  // No access and not the owner are the starting values until the board record arrives, so nothing
  // left from another board is shown.
  share.link_access = 0;
  // Position 1 in role_names, so invitations start out as "editor".
  share.invite_role = 1;
  share.share_is_owner = false;
  share.share_busy = false;
  std::vector<Task> loads;
  loads.push_back(members_reload(context.state));
  loads.push_back(board_record_reload(context.state));
  return Task::batch(std::move(loads));
}

Task handle(HandlerContext& context, msg::CloseShareDialog&&) {
  // The other fields stay as they are; the next opening resets them.
  context.state.share.share_open = false;
  return Task::none();
}

Task handle(HandlerContext& context, msg::MembersLoaded&& message) {
  if (!message.result) {
    // The list shown before stays in place when a reload fails.
    warn_update_failed("share members load", message.result.error());
    return Task::none();
  }
  context.state.share.share_members = std::move(*message.result);
  return Task::none();
}

// A failed read leaves link access at none and the owner flag clear, silently.
Task handle(HandlerContext& context, msg::ShareBoardLoaded&& message) {
  if (!message.result) return Task::none();
  const nlohmann::json& record = message.result->get();
  ShareState& share = context.state.share;
  share.link_access = link_access_index(json_fields::string_or(record, "link_access"));
  // Any other role, or none in the record, clears the flag.
  share.share_is_owner = json_fields::string_or(record, "user_role") == "owner";
  return Task::none();
}

// Each edit is numbered; only the wait of the latest edit leads to a search.
Task handle(HandlerContext& context, msg::ShareSearchChanged&& message) {
  ShareState& share = context.state.share;
  share.share_search_text = std::move(message.text);
  // Counted up before the check for blank text, so emptying the field also outdates a wait still
  // running. If two quick edits get 5 and 6, the wait carrying 5 is dropped in UserSearchDue and
  // only 6 searches.
  const std::uint64_t generation = ++share.share_search_generation;
  if (trim_unicode_space(share.share_search_text).empty()) {
    share.share_search_results.clear();
    return Task::none();
  }
  return Task::job(debounce_user_search(generation));
}

Task handle(HandlerContext& context, msg::UserSearchDue&& message) {
  const ShareState& share = context.state.share;
  if (message.generation != share.share_search_generation) return Task::none();
  // Uses the text of now, not that of the edit. The field may have been emptied without a new
  // generation, as inviting someone does, and then no search is sent.
  std::string query(trim_unicode_space(share.share_search_text));
  if (query.empty()) return Task::none();
  // Kept as a named value and copied into the job, because the same call also builds the transport
  // from it and the order in which arguments are evaluated is not fixed.
  const std::string api_base = api_base_url();
  return Task::job(search_users(api_base, context.state.session.auth_token, std::move(query), rest_transport(api_base)));
}

// People who are members already are not offered.
Task handle(HandlerContext& context, msg::UserSearchResults&& message) {
  if (!message.result) {
    warn_update_failed("share search", message.result.error());
    return Task::none();
  }
  ShareState& share = context.state.share;
  std::set<std::string, std::less<>> member_ids;
  // Filters against the members known at this moment. Entries that are no objects or carry no text
  // id are passed over.
  for (const JsonValue& member : share.share_members) {
    const nlohmann::json& record = member.get();
    if (!record.is_object()) continue;
    const auto id = record.find("user_id");
    if (id != record.end() && id->is_string()) member_ids.insert(id->get<std::string>());
  }
  std::vector<JsonValue> offered;
  for (JsonValue& found : *message.result) {
    const nlohmann::json& record = found.get();
    // Members carry the id under "user_id", found people under "id". A found entry without a
    // usable id cannot be matched and is still offered.
    const auto id = record.is_object() ? record.find("id") : record.end();
    const bool member = record.is_object() && id != record.end() && id->is_string() &&
                        member_ids.contains(id->get_ref<const std::string&>());
    if (!member) offered.push_back(std::move(found));
  }
  share.share_search_results = std::move(offered);
  return Task::none();
}

Task handle(HandlerContext& context, msg::InviteRoleSelected&& message) {
  context.state.share.invite_role = message.role;
  return Task::none();
}

Task handle(HandlerContext& context, msg::InviteMember&& message) {
  ShareState& share = context.state.share;
  // The role comes from the dialog's selection, not from the message, which names only the person.
  std::string role = name_of(role_names, share.invite_role);
  share.share_search_text.clear();
  share.share_search_results.clear();
  // Stays raised until ShareChangeDone or EmbedTokenLoaded lowers it.
  share.share_busy = true;
  ShareCall call = share_call(context.state);
  ServiceTransport transport = rest_transport(call.api_base);
  return Task::job(invite_board_member(std::move(call.api_base), std::move(call.token), std::move(call.board_id),
                                       std::move(message.user_id), std::move(role), std::move(transport)));
}

Task handle(HandlerContext& context, msg::ChangeMemberRole&& message) {
  context.state.share.share_busy = true;
  ShareCall call = share_call(context.state);
  ServiceTransport transport = rest_transport(call.api_base);
  // The message gives the role as a number; name_of turns it into the service's word, so 0 is sent
  // as "viewer".
  return Task::job(change_member_role(std::move(call.api_base), std::move(call.token), std::move(call.board_id),
                                      std::move(message.user_id), name_of(role_names, message.role),
                                      std::move(transport)));
}

Task handle(HandlerContext& context, msg::RemoveMember&& message) {
  context.state.share.share_busy = true;
  ShareCall call = share_call(context.state);
  ServiceTransport transport = rest_transport(call.api_base);
  return Task::job(remove_board_member(std::move(call.api_base), std::move(call.token), std::move(call.board_id),
                                       std::move(message.user_id), std::move(transport)));
}

// Shown at once; a refusal is put right by the record reload that follows the failed change.
Task handle(HandlerContext& context, msg::SetLinkAccess&& message) {
  ShareState& share = context.state.share;
  // Brought into range before it is stored, so the dialog shows the same access that is sent. An
  // access of 9 is stored as 0 and sent as "none".
  const std::uint8_t access = message.access < link_access_names.size() ? message.access : 0;
  share.link_access = access;
  share.share_busy = true;
  ShareCall call = share_call(context.state);
  ServiceTransport transport = rest_transport(call.api_base);
  return Task::job(set_link_access(std::move(call.api_base), std::move(call.token), std::move(call.board_id),
                                   name_of(link_access_names, access), std::move(transport)));
}

// A failed change also reloads the board record, so that a link access the service refused does not stay
// shown as chosen.
Task handle(HandlerContext& context, msg::ShareChangeDone&& message) {
  ShareState& share = context.state.share;
  // Lowered before the check for an open dialog, so the flag does not stay up when the answer
  // comes after closing.
  share.share_busy = false;
  const bool failed = !message.result;
  if (failed) warn_update_failed("share action", message.result.error());
  if (!share.share_open) return Task::none();
  std::vector<Task> loads;
  // The members are read again after success and failure alike, so the list follows the service
  // and not a local guess.
  loads.push_back(members_reload(context.state));
  if (failed) loads.push_back(board_record_reload(context.state));
  return Task::batch(std::move(loads));
}

Task handle(HandlerContext& context, msg::CopyBoardLink&&) {
  context.state.share.link_copied = true;
  // A view into the state, not a copy. Trailing slashes are cut from the view alone, so "host//"
  // is used as "host" while asset_base keeps its text.
  std::string_view base = context.state.session.asset_base;
  while (base.ends_with('/')) base.remove_suffix(1);
  return copy_with_notice(public_board_link(base, context.state.share.share_board_id));
}

Task handle(HandlerContext& context, msg::CopyEmbedCode&&) {
  std::optional<std::string> code = embed_snippet(context.state.session, context.state.share);
  // Without a snippet there is nothing to copy, so neither the clipboard nor the notice changes.
  if (!code) return Task::none();
  context.state.share.embed_copied = true;
  return copy_with_notice(std::move(*code));
}

// Whichever notice's wait ends first clears both: the message does not say which copy it belongs to.
Task handle(HandlerContext& context, msg::CopyNoticeExpired&&) {
  context.state.share.link_copied = false;
  context.state.share.embed_copied = false;
  return Task::none();
}

Task handle(HandlerContext& context, msg::ToggleEmbedSection&&) {
  ShareState& share = context.state.share;
  share.embed_section_open = !share.embed_section_open;
  // Only opening the section without a token asks the service. A token already held is reused, and
  // closing loads nothing.
  if (!share.embed_section_open || share.embed_token) return Task::none();
  ShareCall call = share_call(context.state);
  ServiceTransport transport = rest_transport(call.api_base);
  return Task::job(
      load_embed_token(std::move(call.api_base), std::move(call.token), std::move(call.board_id), std::move(transport)));
}

Task handle(HandlerContext& context, msg::CreateEmbed&&) {
  context.state.share.share_busy = true;
  ShareCall call = share_call(context.state);
  ServiceTransport transport = rest_transport(call.api_base);
  return Task::job(create_embed_token(std::move(call.api_base), std::move(call.token), std::move(call.board_id),
                                      std::move(transport)));
}

Task handle(HandlerContext& context, msg::DeleteEmbed&&) {
  context.state.share.share_busy = true;
  // Dropped at once, without waiting for the service's answer.
  context.state.share.embed_token.reset();
  ShareCall call = share_call(context.state);
  ServiceTransport transport = rest_transport(call.api_base);
  return Task::job(delete_embed_token(std::move(call.api_base), std::move(call.token), std::move(call.board_id),
                                      std::move(transport)));
}

Task handle(HandlerContext& context, msg::EmbedTokenLoaded&& message) {
  ShareState& share = context.state.share;
  // Lowered on failure too, or the dialog would stay busy. A failed answer leaves the token in the
  // state as it was.
  share.share_busy = false;
  if (!message.result) {
    warn_update_failed("share embed", message.result.error());
    return Task::none();
  }
  share.embed_token = std::move(*message.result);
  return Task::none();
}

}  // namespace kavelo::app
