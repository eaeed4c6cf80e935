#include "core/app/dispatcher.hpp"

#include "base/platform_memory.hpp"
#include "core/app/command_router.hpp"
#include "core/app/json_depth.hpp"
#include "core/app/state.hpp"

namespace qvn::app {
namespace {

// A reply from this size on (a snapshot of many findings) was built by large work.
constexpr std::size_t kLargeReplyBytes = std::size_t{1} << 20;

}  // namespace

Reply run_command(AppState& state, const CommandEntry& entry, std::string_view args_json) {
  // A command may copy or print what it was sent, and both recurse once a level.
  if (!json_depth_within(args_json)) return Reply{false, too_deep_text()};
  try {
    auto value = nlohmann::ordered_json::parse(args_json, nullptr, false);
    if (value.is_discarded()) value = nullptr;
    const CommandArgs args(entry.name, std::move(value));
    auto result = entry.handler(state, args);
    if (!result.ok()) return Reply{false, result.error()};
    return Reply{true, std::move(result).value()};
  } catch (const std::exception& e) {
    return Reply{false, std::string("command ") + std::string(entry.name) + " failed: " + e.what()};
  } catch (...) {
    return Reply{false, std::string("command ") + std::string(entry.name) + " failed"};
  }
}

CommandRouter::CommandRouter(AppState& state, std::span<const CommandEntry> table, unsigned threads)
    : state_(state), table_(table), pool_(threads == 0 ? default_task_threads() : threads) {}

bool CommandRouter::dispatch(std::string_view name, std::string args_json, Responder respond) {
  const CommandEntry* entry = find_command(table_, name);
  if (entry == nullptr) return false;
  if (entry->handler == nullptr) {
    if (entry->name == "cancel_scan") {
      state_.cancel_requested->exchange(true);
      respond(Reply{true, "null"});
    } else {
      respond(Reply{true, state_.scan_running->load() ? "true" : "false"});
    }
    return true;
  }
  // The responder is shared so that it survives a refused submit and can still answer.
  auto shared = std::make_shared<Responder>(std::move(respond));
  const bool queued = pool_.submit([this, entry, args = std::move(args_json), shared] {
    Reply reply = run_command(state_, *entry, args);
    const bool large = reply.body.size() >= kLargeReplyBytes;
    try {
      (*shared)(std::move(reply));
    } catch (...) {
      // The shell's responder failed; the call has no other way back.
    }
    // What a large reply was built from is free now, but the allocator keeps it in this
    // thread's heap unless asked: after a snapshot of 100,000 findings that is hundreds of MB.
    if (large) platform::release_free_memory();
  });
  if (!queued) {
    std::string error =
        pool_.start_error().empty() ? "the application is shutting down" : pool_.start_error();
    (*shared)(Reply{false, std::move(error)});
  }
  return true;
}

struct Dispatcher::Impl {
  Impl(AppState& state, unsigned threads) : router(state, command_table(), threads) {}
  CommandRouter router;
};

Dispatcher::Dispatcher(AppState& state, unsigned threads)
    : impl_(std::make_unique<Impl>(state, threads)) {}

Dispatcher::~Dispatcher() = default;

bool Dispatcher::dispatch(std::string_view name, std::string args_json, Responder respond) {
  return impl_->router.dispatch(name, std::move(args_json), std::move(respond));
}

}  // namespace qvn::app
