// qvn-e2e-host: the desktop shell's page side without a window, for the browser tests. It serves
// the embedded front end with its policy header and runs the real command dispatcher, speaking
// JSON lines on standard input and output (one object a line, UTF-8):
//
//   in  {"id":1,"type":"fetch","path":"/"}
//   out {"id":1,"status":200,"headers":{"content-type":"text/html",...},"body_b64":"..."}
//   in  {"id":2,"type":"post","text":"{\"cmd\":\"app_info\",\"args\":{}}"}
//   out {"id":2,"reply":"{\"ok\":true,\"value\":{...}}"}
//   in  {"id":3,"type":"bridge"}
//   out {"id":3,"script":"...","delivery":"..."}
//   in  {"id":4,"type":"dialog_answer","paths":["/tmp/x"]}      (queued; [] means cancelled)
//   out {"id":4,"ok":true}
//   out {"type":"event","name":"scan://progress","payload":{...}}  (at any time)
//
// "post" takes the text the page's bridge posts to the shell's message channel and answers the
// text the shell would hand back, so the bridge script runs unchanged. Dialogs take the next
// queued answer (cancelled when none is queued). The program ends at the end of its input.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets.hpp"
#include "bridge_protocol.hpp"
#include "core/app/dispatcher.hpp"
#include "core/app/json_depth.hpp"
#include "core/app/shell_port.hpp"
#include "core/app/state.hpp"

namespace {

using nlohmann::json;

std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const auto n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                   static_cast<unsigned char>(bytes[i + 2]);
    out += {kDigits[n >> 18], kDigits[(n >> 12) & 63], kDigits[(n >> 6) & 63], kDigits[n & 63]};
  }
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (rest == 2) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out += kDigits[n >> 18];
    out += kDigits[(n >> 12) & 63];
    out += rest == 2 ? kDigits[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Whole lines to standard output from any thread.
class Output {
 public:
  void line(const json& message) {
    const std::string text = message.dump(-1, ' ', false, json::error_handler_t::replace);
    std::lock_guard lock(mutex_);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

 private:
  std::mutex mutex_;
};

class PipePort : public qvn::app::ShellPort {
 public:
  explicit PipePort(Output& out) : out_(out) {}

  void emit(std::string_view name, std::string payload_json) override {
    json payload = json::parse(payload_json, nullptr, false);
    if (payload.is_discarded()) payload = nullptr;
    out_.line({{"type", "event"}, {"name", name}, {"payload", std::move(payload)}});
  }

  void notify(std::string_view title, std::string_view body) override {
    out_.line({{"type", "notification"}, {"title", title}, {"body", body}});
  }

 private:
  Output& out_;
};

// Replies too long for one answer, held within the shell's cap until the page pulls their
// parts, as the shell does; from any thread.
class LargeReplies {
 public:
  // The text to answer with: the reply's envelope, the marker of its value's parts, or the
  // error of a reply that cannot be held now.
  std::string admit(qvn::app::Reply reply) {
    if (!reply.ok) return qvn::shell::reply_envelope(reply);
    std::lock_guard lock(mutex_);
    return held_.admit(std::move(reply.body));
  }

  // Part `index` of reply `id`, once.
  std::optional<std::string> pull(std::uint64_t id, std::uint64_t index) {
    std::lock_guard lock(mutex_);
    std::optional<std::string> part;
    held_.pull(id, index, [&](std::string_view text) { part.emplace(text); });
    return part;
  }

 private:
  std::mutex mutex_;
  qvn::shell::HeldReplies held_;  // guarded by mutex_
};

struct Host {
  Output out;
  PipePort port{out};
  qvn::app::AppState state;
  std::unique_ptr<qvn::app::Dispatcher> dispatcher;
  LargeReplies large;
  std::mutex dialog_mutex;
  std::deque<std::vector<std::string>> dialog_answers;

  void answer(const json& id, qvn::app::Reply reply) {
    out.line({{"id", id}, {"reply", large.admit(std::move(reply))}});
  }

  void fetch(const json& id, const std::string& path) {
    const qvn::shell::WebResponse r =
        qvn::shell::serve_request(qvn::shell::embedded_assets(), path);
    json headers = {{"content-type", r.content_type}};
    if (!r.content_security_policy.empty()) {
      headers["content-security-policy"] = r.content_security_policy;
    }
    out.line(
        {{"id", id}, {"status", r.status}, {"headers", headers}, {"body_b64", base64(r.body)}});
  }

  void dialog(const json& id, const std::string& args_json, bool save) {
    auto request = qvn::shell::parse_dialog_request(args_json, save);
    if (!request.ok()) return answer(id, {false, request.error()});
    std::vector<std::string> paths;
    {
      std::lock_guard lock(dialog_mutex);
      if (!dialog_answers.empty()) {
        paths = std::move(dialog_answers.front());
        dialog_answers.pop_front();
      }
    }
    answer(id, {true, qvn::shell::dialog_reply_json(*request, paths)});
  }

  void post(const json& id, const std::string& text) {
    auto call = qvn::shell::parse_page_call(text);
    if (!call.ok()) return answer(id, {false, call.error()});
    if (call->pull) {
      auto part = large.pull(call->part, call->index);
      if (!part) return answer(id, {false, "malformed call: no such reply part"});
      return out.line({{"id", id}, {"reply", *part}});
    }
    switch (qvn::shell::route_call(call->cmd)) {
      case qvn::shell::CallRoute::kDialogOpen:
        return dialog(id, call->args_json, false);
      case qvn::shell::CallRoute::kDialogSave:
        return dialog(id, call->args_json, true);
      case qvn::shell::CallRoute::kRefused:
        return answer(id, {false, qvn::shell::not_allowed_text(call->cmd)});
      case qvn::shell::CallRoute::kProgram:
        break;
    }
    const bool known =
        dispatcher->dispatch(call->cmd, call->args_json,
                             [this, id](qvn::app::Reply reply) { answer(id, std::move(reply)); });
    if (!known) answer(id, {false, qvn::shell::not_found_text(call->cmd)});
  }

  void handle(const std::string& text) {
    // Copying the id and printing the answer recurse once a level: a deep line is refused
    // before it is read.
    if (!qvn::app::json_depth_within(text)) {
      return out.line({{"id", nullptr}, {"error", qvn::app::too_deep_text()}});
    }
    const json message = json::parse(text, nullptr, false);
    const json id = message.is_object() ? message.value("id", json()) : json();
    const auto text_of = [&](const char* key) {
      const auto it = message.find(key);
      return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    const std::string type = message.is_object() ? text_of("type") : std::string();
    if (type == "fetch") {
      fetch(id, text_of("path"));
    } else if (type == "post") {
      post(id, text_of("text"));
    } else if (type == "bridge") {
      out.line({{"id", id},
                {"script", qvn::shell::bridge_script()},
                {"delivery", qvn::shell::event_delivery_body()}});
    } else if (type == "dialog_answer" && message["paths"].is_array()) {
      std::vector<std::string> paths;
      for (const json& p : message["paths"]) {
        if (p.is_string()) paths.push_back(p.get<std::string>());
      }
      std::lock_guard lock(dialog_mutex);
      dialog_answers.push_back(std::move(paths));
      out.line({{"id", id}, {"ok", true}});
    } else {
      out.line({{"id", id}, {"error", "unknown request: " + text.substr(0, 200)}});
    }
  }
};

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  // Like the desktop application, the host ends with its process: a scan still running at the
  // end of the input is not waited for.
  auto* host = new Host;
  host->state.port = &host->port;
  host->dispatcher = std::make_unique<qvn::app::Dispatcher>(host->state);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty()) host->handle(line);
  }
  std::fflush(nullptr);
  std::_Exit(0);
}
