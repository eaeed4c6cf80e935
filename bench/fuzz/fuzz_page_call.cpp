// Fuzzes the shell's reading of the page's messages, as the window gets them from the bridge:
// the call or part pull, the dialog options of the two dialog calls, and the cutting of a long
// reply into parts. Aborts when an accepted call's arguments are not one JSON object within the
// nesting bound, when the cmd and arguments do not survive a second trip through the reader,
// or when the parts of a reply do not join to the reply or one starts inside a character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge_protocol.hpp"
#include "core/app/json_depth.hpp"

namespace {

using nlohmann::json;

void check_call(std::string_view text) {
  auto call = qvn::shell::parse_page_call(text);
  if (!call.ok()) {
    if (call.error().empty()) std::abort();
    return;
  }
  // Whatever the reader accepts nests within the bound that protects the printing.
  if (!qvn::app::json_depth_within(text)) std::abort();
  if (call->pull) return;
  const json args = json::parse(call->args_json, nullptr, false);
  if (args.is_discarded() || !args.is_object()) std::abort();
  // The call as the bridge would send it again reads back to the same name and arguments.
  const std::string again = json{{"cmd", call->cmd}, {"args", args}}.dump();
  auto reread = qvn::shell::parse_page_call(again);
  if (!reread.ok() || reread->pull || reread->cmd != call->cmd ||
      json::parse(reread->args_json) != args) {
    std::abort();
  }
  switch (qvn::shell::route_call(call->cmd)) {
    case qvn::shell::CallRoute::kDialogOpen:
    case qvn::shell::CallRoute::kDialogSave: {
      const bool save = qvn::shell::route_call(call->cmd) == qvn::shell::CallRoute::kDialogSave;
      auto request = qvn::shell::parse_dialog_request(call->args_json, save);
      if (request.ok()) (void)qvn::shell::dialog_reply_json(*request, {request->default_path});
      break;
    }
    default:
      break;
  }
}

// The input read as a reply, cut into parts of a size its first byte chooses: the parts join to
// it, none is empty, none starts on a UTF-8 continuation byte, and one is longer than the size
// only when every byte after its first, up to the size, is a continuation byte.
void check_parts(std::string_view text) {
  if (text.empty()) return;
  auto continuation = [&](std::size_t i) {
    return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
  };
  const std::size_t part_size = 1 + static_cast<unsigned char>(text.front()) % 16;
  const auto starts = qvn::shell::split_large_reply(text, part_size);
  if (starts.empty() || starts.front() != 0) std::abort();
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t start = starts[i];
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
    if (end <= start || (start > 0 && continuation(start))) std::abort();
    if (end - start > part_size) {
      for (std::size_t at = start + 1; at <= start + part_size; ++at) {
        if (!continuation(at)) std::abort();
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_call(text);
  check_parts(text);
  return 0;
}
