/*
 * Both ends of the channel between page and shell: the injected script the page calls, the body
 * that hands event batches to it, and the C++ side that reads what the page posts and formats what
 * goes back. A posted text is either a command, routed to the program, a dialog or a refusal, or a
 * pull of one part of a large reply. A value that needs more than one part is held in HeldReplies
 * under a memory cap and answered with a marker; the script then pulls the parts.
 */
#include "bridge_protocol.hpp"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <utility>

#include "core/app/echo_excerpt.hpp"
#include "core/app/json_depth.hpp"

namespace qvn::shell {

namespace {

using nlohmann::json;

// Installs itself only in the top frame, only when the "qvn" handler exists, and only once.
// postMessage, JSON.parse and JSON.stringify are captured at install, and __QVN__ is frozen and
// neither writable nor configurable, so later page code cannot replace them. A reply with `parts`
// is followed by pulls, at most four in flight, and their joined text is parsed as the value.
constexpr std::string_view kBridge = R"JS((() => {
  "use strict";
  const channel = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.qvn;
  if (!channel || window.top !== window || window.__QVN__) return;
  const post = channel.postMessage.bind(channel);
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const PULLS_AT_ONCE = 4;
  // Listener id -> { event, handler }. The page adds and removes entries itself, with ids from
  // "plugin:event|listen"; emit() calls the handlers of the entries for the event.
  const listeners = new Map();
  let nextId = 1;

  function listen(args) {
    const event = args && args.event;
    if (typeof event !== "string") {
      return Promise.reject("plugin:event|listen needs an event name");
    }
    const id = nextId++;
    if (typeof args.handler === "function") listeners.set(id, { event, handler: args.handler });
    return Promise.resolve(id);
  }

  function unlisten(args) {
    const id = args && (args.id !== undefined ? args.id : args.eventId);
    const entry = listeners.get(id);
    if (entry && entry.event === args.event) listeners.delete(id);
    return Promise.resolve(null);
  }

  // The parts of a large reply, joined. A few are asked for at once, so that their round trips
  // between the processes overlap (one at a time took twice as long, all at once no less); each
  // is still answered on its own, with other calls in between.
  async function pull(id, count) {
    const parts = new Array(count);
    let next = 0;
    const puller = async () => {
      while (next < count) {
        const index = next++;
        try {
          parts[index] = await post(stringify({ part: id, index }));
        } catch (e) {
          next = count;
          throw e;
        }
      }
    };
    const pullers = [];
    for (let i = 0; i < Math.min(PULLS_AT_ONCE, count); i++) pullers.push(puller());
    await Promise.all(pullers);
    return parts.join("");
  }

  function invoke(cmd, args) {
    if (cmd === "plugin:event|listen") return listen(args);
    if (cmd === "plugin:event|unlisten") return unlisten(args);
    let text;
    try {
      text = stringify({ cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject("the arguments cannot be sent: " + String(e && e.message));
    }
    return post(text).then(
      async (reply) => {
        const envelope = parse(reply);
        if (envelope.parts) return parse(await pull(envelope.id, envelope.parts));
        if (envelope.ok) return envelope.value;
        throw envelope.error;
      },
      (e) => {
        throw String((e && e.message) || e);
      });
  }

  function emit(name, payload) {
    for (const [id, entry] of Array.from(listeners)) {
      if (!entry || entry.event !== name || typeof entry.handler !== "function") continue;
      try {
        entry.handler({ event: name, id, payload });
      } catch (e) {
        console.error(e);
      }
    }
  }

  Object.defineProperty(window, "__QVN__", {
    value: Object.freeze({ invoke, listeners, emit }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
)JS";

// A function body run with `batch` bound to the text from event_batch_json. It passes each [name,
// payload] pair to emit() and returns the count. When the bridge is missing it returns 0 and the
// events are dropped.
constexpr std::string_view kDelivery = R"JS(const bridge = window.__QVN__;
if (!bridge) return 0;
const events = JSON.parse(batch);
for (const [name, payload] of events) bridge.emit(name, payload);
return events.length;)JS";

// Quotes a string as JSON; invalid UTF-8 is replaced with U+FFFD instead of throwing, so any
// command name or error text can be embedded.
std::string json_text(std::string_view s) {
  return json(std::string(s)).dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::string_view bridge_script() { return kBridge; }
std::string_view event_delivery_body() { return kDelivery; }

Result<PageCall> parse_page_call(std::string_view text) {
  // Printing the arguments below recurses once a level: a deep text would end the program.
  if (!app::json_depth_within(text)) return Err(app::too_deep_text());
  // No exceptions: bad JSON comes back discarded and is answered as malformed.
  json call = json::parse(text, nullptr, false);
  if (call.is_discarded() || !call.is_object()) return Err(std::string("malformed call"));
  const auto part = call.find("part");
  const auto index = call.find("index");
  // A text with both "part" and "index" is a pull, and any "cmd" in it is ignored. Both must be
  // non-negative integers, so a part of -1 or an index of 1.5 is refused.
  if (part != call.end() && index != call.end()) {
    if (!part->is_number_unsigned() || !index->is_number_unsigned()) {
      return Err(std::string("malformed call: no such reply part"));
    }
    PageCall pull;
    pull.pull = true;
    pull.part = part->get<std::uint64_t>();
    pull.index = index->get<std::uint64_t>();
    return pull;
  }
  const auto cmd = call.find("cmd");
  if (cmd == call.end() || !cmd->is_string()) return Err(std::string("malformed call: no cmd"));
  PageCall out;
  out.cmd = cmd->get<std::string>();
  const auto args = call.find("args");
  // Missing or null arguments become "{}"; an array or any other non-object is refused, with the
  // command name echoed in the error.
  if (args == call.end() || args->is_null()) {
    out.args_json = "{}";
  } else if (args->is_object()) {
    out.args_json = args->dump();
  } else {
    return Err("malformed call: the arguments of " + app::echo_excerpt(out.cmd) +
               " are not an object");
  }
  return out;
}

CallRoute route_call(std::string_view cmd) {
  // Only names under "plugin:" are gated: the two dialog commands are routed to dialogs and any
  // other plugin name is refused. The script answers the event listen and unlisten commands in the
  // page itself.
  if (!cmd.starts_with("plugin:")) return CallRoute::kProgram;
  if (cmd == "plugin:dialog|open") return CallRoute::kDialogOpen;
  if (cmd == "plugin:dialog|save") return CallRoute::kDialogSave;
  return CallRoute::kRefused;
}

std::string not_found_text(std::string_view cmd) {
  return "Command " + app::echo_excerpt(cmd) + " not found";
}

std::string not_allowed_text(std::string_view cmd) {
  return "Command " + app::echo_excerpt(cmd) + " not allowed";
}

std::string reply_envelope(const app::Reply& reply) {
  // An error body is plain text and gets quoted. A success body is spliced in unchecked, so it
  // must already be JSON text; an empty body reads as null.
  if (!reply.ok) return "{\"ok\":false,\"error\":" + json_text(reply.body) + "}";
  std::string out;
  out.reserve(reply.body.size() + 32);
  out += "{\"ok\":true,\"value\":";
  out += reply.body.empty() ? std::string_view("null") : std::string_view(reply.body);
  out += '}';
  return out;
}

std::vector<std::size_t> split_large_reply(std::string_view text, std::size_t part_size) {
  // Returns each part's start offset; {0} alone means one part. With part_size 3 on "abécdef" (é
  // is C3 A9), the cut at 3 lands on A9 and backs off to 2. The starts are {0, 2, 5}, giving "ab",
  // "éc" and "def".
  std::vector<std::size_t> starts{0};
  std::size_t at = 0;
  while (text.size() - at > part_size) {
    // Never start a part on a continuation byte (10xxxxxx): back off to the character's start,
    // or, when the part would be empty, move on past the character.
    auto continuation = [&](std::size_t i) {
      return i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    };
    std::size_t cut = at + part_size;
    std::size_t back = cut;
    while (back > at && continuation(back)) --back;
    if (back > at) {
      cut = back;
    } else {
      while (continuation(cut)) ++cut;
    }
    // A cut at or past the end would start an empty part, so the loop ends there.
    if (cut >= text.size()) break;
    starts.push_back(cut);
    at = cut;
  }
  return starts;
}

std::string large_reply_marker(std::uint64_t id, std::size_t parts) {
  return "{\"ok\":true,\"id\":" + std::to_string(id) + ",\"parts\":" + std::to_string(parts) + "}";
}

// 512 MiB or a quarter of physical memory, whichever is less: with 1 GiB of memory the cap is 256
// MiB. When sysconf cannot tell, 512 MiB applies.
std::size_t held_replies_cap() {
  constexpr std::size_t kMaxHeld = std::size_t{512} << 20;
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page_size <= 0) return kMaxHeld;
  const auto quarter = static_cast<std::size_t>(pages) / 4 * static_cast<std::size_t>(page_size);
  return std::min(kMaxHeld, quarter);
}

HeldReplies::HeldReplies(std::size_t cap, std::size_t part_size)
    : cap_(cap), part_size_(part_size) {}

std::string HeldReplies::admit(std::string value) {
  const std::vector<std::size_t> starts = split_large_reply(value, part_size_);
  // A value that fits in one part is answered whole and holds nothing.
  if (starts.size() == 1) return reply_envelope(app::Reply{true, std::move(value)});
  // Refused only while something is already held and the value exceeds the room left. With nothing
  // held, any size is admitted, so held_ may pass cap_; std::min keeps the subtraction from
  // wrapping. With a cap of 512 MiB, 500 held and a 20.5 MiB value, 12 MiB remain and it is
  // refused as a 21 MiB reply.
  if (held_ > 0 && value.size() > cap_ - std::min(cap_, held_)) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    return reply_envelope(app::Reply{
        false, "This reply (" + std::to_string(value.size() / kMiB + 1) +
                   " MiB) cannot be held now: earlier replies not yet read hold " +
                   std::to_string(held_ / kMiB) + " MiB of the " + std::to_string(cap_ / kMiB) +
                   " MiB allowed. Try again in a moment."});
  }
  Parts parts;
  parts.pulled.assign(starts.size(), false);
  parts.left = starts.size();
  parts.starts = starts;
  held_ += value.size();
  parts.value = std::move(value);
  // clear() leaves the counter alone, so no id is handed out twice. The marker gives the page the
  // id and part count to pull with.
  const std::uint64_t id = next_++;
  const std::size_t count = parts.starts.size();
  replies_.emplace(id, std::move(parts));
  return large_reply_marker(id, count);
}

void HeldReplies::clear() {
  replies_.clear();
  held_ = 0;
}

std::string event_entry_json(std::string_view name, std::string_view payload_json) {
  std::string out = "[" + json_text(name) + ",";
  // The payload is spliced in as given, so it must be JSON text; empty becomes null.
  out += payload_json.empty() ? std::string_view("null") : payload_json;
  out += ']';
  return out;
}

std::string event_batch_json(const std::vector<std::string>& entries) {
  std::size_t size = 2;
  for (const std::string& e : entries) size += e.size() + 1;
  std::string out;
  out.reserve(size);
  out += '[';
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i) out += ',';
    out += entries[i];
  }
  out += ']';
  return out;
}

Result<DialogRequest> parse_dialog_request(std::string_view args_json, bool save) {
  const char* what = save ? "plugin:dialog|save" : "plugin:dialog|open";
  auto bad = [&](std::string_view key) {
    return Err(std::string(what) + ": option " + std::string(key) + " has the wrong type");
  };
  json args = json::parse(args_json, nullptr, false);
  if (args.is_discarded() || !args.is_object()) return Err(std::string(what) + ": malformed");
  DialogRequest r;
  r.save = save;
  const auto options = args.find("options");
  // Absent or null options give the defaults; the same holds for each single option, while a
  // present one of the wrong type fails with its key named.
  if (options == args.end() || options->is_null()) return r;
  if (!options->is_object()) return bad("options");

  auto text = [&](const char* key, std::string& out) {
    const auto it = options->find(key);
    if (it == options->end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
  };
  auto flag = [&](const char* key, bool& out) {
    const auto it = options->find(key);
    if (it == options->end() || it->is_null()) return true;
    if (!it->is_boolean()) return false;
    out = it->get<bool>();
    return true;
  };
  if (!text("title", r.title)) return bad("title");
  if (!text("defaultPath", r.default_path)) return bad("defaultPath");
  // directory and multiple are read only for an open dialog; a save request ignores them whatever
  // their type.
  if (!save && !flag("directory", r.directory)) return bad("directory");
  if (!save && !flag("multiple", r.multiple)) return bad("multiple");

  const auto filters = options->find("filters");
  if (filters != options->end() && !filters->is_null()) {
    // Every filter needs a string name and an array of string extensions; one bad filter or
    // extension fails the whole request.
    if (!filters->is_array()) return bad("filters");
    for (const json& f : *filters) {
      if (!f.is_object()) return bad("filters");
      FileFilter filter;
      const auto name = f.find("name");
      const auto exts = f.find("extensions");
      if (name == f.end() || !name->is_string()) return bad("filters");
      if (exts == f.end() || !exts->is_array()) return bad("filters");
      filter.name = name->get<std::string>();
      for (const json& e : *exts) {
        if (!e.is_string()) return bad("filters");
        filter.extensions.push_back(e.get<std::string>());
      }
      r.filters.push_back(std::move(filter));
    }
  }
  return r;
}

std::string dialog_reply_json(const DialogRequest& request, const std::vector<std::string>& paths) {
  // No paths means cancelled and answers null. A single-choice dialog answers the first path only,
  // even when more were given; a multiple one answers an array of all of them.
  if (paths.empty()) return "null";
  if (!request.multiple) return json_text(paths.front());
  std::string out = "[";
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i) out += ',';
    out += json_text(paths[i]);
  }
  return out + "]";
}

}  // namespace qvn::shell
