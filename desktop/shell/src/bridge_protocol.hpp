// What travels between the page and the shell, apart from any GTK: the page's call
// `{"cmd": name, "args": {...}}`, the reply envelope, the event batches, the options of the
// native dialogs, and the bridge script that the page gets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/dispatcher.hpp"
#include "qvn/result.hpp"

namespace qvn::shell {

// The script injected into the top frame of the window before any page script runs. It defines
// `window.__QVN__`, a frozen object with:
//   invoke(cmd, args) -> Promise: resolves with the command's reply value or rejects with its
//     plain error text. "plugin:event|listen" with {event} resolves with a new listener id
//     (and, given a `handler` function too, adds it to `listeners`); "plugin:event|unlisten"
//     with {event, id} removes that id. Every other name goes to the shell.
//   listeners: Map of listener id -> {event, handler}, filled and emptied by the page.
//   emit(name, payload): calls the handler of every listener of `name` with
//     {event, id, payload}; the shell calls it to deliver events. Names with no listener reach
//     nobody.
std::string_view bridge_script();

// The name of the script message channel the bridge posts to.
inline constexpr const char* kBridgeChannel = "qvn";

// The function body the shell runs in the page to deliver a batch of events; its one argument
// `batch` is the text made by event_batch_json().
std::string_view event_delivery_body();

// One message as the page posted it: a call `{"cmd": name, "args": {...}}`, or the bridge
// pulling part `index` of the large reply `part` (see split_large_reply).
struct PageCall {
  std::string cmd;
  std::string args_json;  // a JSON object; "{}" when the page sent none
  bool pull = false;
  std::uint64_t part = 0;
  std::uint64_t index = 0;
};

// Reads the page's message text. Fails with a plain text when it is neither a JSON object with a
// text `cmd` and, when present, an object (or null) `args`, nor one with the two whole numbers
// `part` and `index`, or when it nests deeper than app::kMaxJsonDepth levels.
Result<PageCall> parse_page_call(std::string_view text);

// Replies longer than this travel in parts: handing the page one string costs the main thread
// time in proportion to its length, and parts let other work run in between. Each part costs a
// round trip between the processes too: 4 MiB carries a reply of 110 MB about twice as fast as
// 1 MiB did, and 16 MiB no faster.
inline constexpr std::size_t kReplyPartSize = std::size_t{4} << 20;

// Where `text` (a large reply's value) is cut into parts of at most `part_size` bytes, never inside
// a UTF-8 sequence: the offsets of the part starts, the first 0. One part when it is short enough.
std::vector<std::size_t> split_large_reply(std::string_view text,
                                           std::size_t part_size = kReplyPartSize);

// What the page gets in place of a large reply: {"ok":true,"id":<id>,"parts":<n>}. The bridge
// pulls the parts and reads their concatenation as the reply's value.
std::string large_reply_marker(std::uint64_t id, std::size_t parts);

// The most bytes of large replies held for the page at once: 512 MiB, or a quarter of the
// physical memory when that is less.
std::size_t held_replies_cap();

// Large replies held while the page pulls their parts, within a cap on the bytes held. A reply's
// value text is kept whole, as the command wrote it, and its parts are handed out as slices of it
// (copying a reply of 100 MB, into parts or into an envelope, would cost the copy and the first
// touch of as much fresh memory); it is released when its last part is pulled, and every reply by
// clear() (the page navigated).
// Not thread-safe: one owner, or a lock around every call.
class HeldReplies {
 public:
  explicit HeldReplies(std::size_t cap = held_replies_cap(),
                       std::size_t part_size = kReplyPartSize);

  // The text to answer the page with for a reply whose value is the JSON text `value`: its
  // envelope when the value is one part; otherwise the marker of the value's parts, now held.
  // A reply that would take the held bytes past the cap while others are held is not held: the
  // answer is an error envelope that says so (a reply alone is always held, since it is already
  // in memory whole).
  std::string admit(std::string value);
  // Hands part `index` of reply `id` to `send`, once, and releases the reply after its last
  // part; false (and `send` not called) when no such part is held. The text given to `send`
  // lives only for the call.
  template <class Send>
  bool pull(std::uint64_t id, std::uint64_t index, Send&& send) {
    const auto it = replies_.find(id);
    if (it == replies_.end() || index >= it->second.pulled.size() || it->second.pulled[index]) {
      return false;
    }
    Parts& parts = it->second;
    parts.pulled[index] = true;
    const std::size_t begin = parts.starts[index];
    const std::size_t end =
        index + 1 < parts.starts.size() ? parts.starts[index + 1] : parts.value.size();
    send(std::string_view(parts.value).substr(begin, end - begin));
    if (--parts.left == 0) {
      held_ -= parts.value.size();
      replies_.erase(it);
    }
    return true;
  }
  void clear();
  std::size_t held_bytes() const { return held_; }

 private:
  struct Parts {
    std::string value;
    std::vector<std::size_t> starts;  // of each part in the value
    std::vector<bool> pulled;
    std::size_t left = 0;  // parts not pulled yet
  };
  std::size_t cap_;
  std::size_t part_size_;
  std::size_t held_ = 0;
  std::uint64_t next_ = 1;
  std::map<std::uint64_t, Parts> replies_;
};

enum class CallRoute { kProgram, kDialogOpen, kDialogSave, kRefused };

// Where a call goes: names starting with "plugin:" are the shell's own and only the two dialog
// ones reach it (the bridge itself answers the two event ones); every other name is the
// program's and goes to the dispatcher, which may not know it.
CallRoute route_call(std::string_view cmd);

// "Command {name} not found" and "Command {name} not allowed".
std::string not_found_text(std::string_view cmd);
std::string not_allowed_text(std::string_view cmd);

// The envelope the page's bridge reads: {"ok":true,"value":<body>} with the reply's JSON text
// put in unchanged, or {"ok":false,"error":"<text>"}.
std::string reply_envelope(const app::Reply& reply);

// One event of a batch, `["name",payload]`; `payload_json` is put in unchanged.
std::string event_entry_json(std::string_view name, std::string_view payload_json);
// The batch of entries made by event_entry_json(), as one JSON array.
std::string event_batch_json(const std::vector<std::string>& entries);

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

// The options of "plugin:dialog|open" and "plugin:dialog|save", read from {"options": {...}}.
struct DialogRequest {
  bool save = false;
  std::string title;
  std::string default_path;
  bool directory = false;  // open only: choose a folder
  bool multiple = false;   // open only: several paths, answered as a list
  std::vector<FileFilter> filters;
};

// Reads the dialog options; absent keys keep the defaults above. Fails with a plain text when a
// present key has the wrong type.
Result<DialogRequest> parse_dialog_request(std::string_view args_json, bool save);

// The dialog's answer as JSON: null when cancelled; the one path as a text; a list of texts
// when the request asked for several. Bytes that are not UTF-8 become U+FFFD.
std::string dialog_reply_json(const DialogRequest& request, const std::vector<std::string>& paths);

}  // namespace qvn::shell
