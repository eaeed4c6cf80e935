#include "core/jobs/monitor.hpp"

#include <condition_variable>

#include "core/app/json_text.hpp"
#include "core/app/state.hpp"
#include "core/jobs/scan_job.hpp"
#include "qvn/timestamp.hpp"

namespace qvn::app {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A bounded queue of empty signals between the watcher's thread (one sender) and the monitor
// thread (one receiver). Sending never waits; a receive reports `closed` once the sender is
// gone and no signal is left.
class SignalChannel {
 public:
  enum class Received { signal, timeout, closed };

  explicit SignalChannel(std::size_t capacity) : capacity_(capacity) {}

  // False when the queue is full (the signal is dropped).
  bool try_send() {
    {
      std::lock_guard lock(mutex_);
      if (queued_ == capacity_) return false;
      ++queued_;
    }
    ready_.notify_one();
    return true;
  }

  Received receive_for(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, timeout, [&] { return queued_ > 0 || !sender_open_; });
    if (queued_ > 0) {
      --queued_;
      return Received::signal;
    }
    return sender_open_ ? Received::timeout : Received::closed;
  }

  // Takes every queued signal without waiting.
  void drain() {
    std::lock_guard lock(mutex_);
    queued_ = 0;
  }

  void close_sender() {
    {
      std::lock_guard lock(mutex_);
      sender_open_ = false;
    }
    ready_.notify_one();
  }

 private:
  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::size_t queued_ = 0;   // guarded by mutex_
  bool sender_open_ = true;  // guarded by mutex_
};

// The sending end; the channel reports `closed` once it is destroyed.
class Sender {
 public:
  explicit Sender(std::shared_ptr<SignalChannel> channel) : channel_(std::move(channel)) {}
  ~Sender() { channel_->close_sender(); }
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;

  void send() { channel_->try_send(); }

 private:
  std::shared_ptr<SignalChannel> channel_;
};

std::string monitor_scan_json(const ScanOutcome& outcome, const MonitorState& state) {
  nlohmann::ordered_json json;
  json["filesScanned"] = outcome.files_scanned;
  // The first sighting the scan stored on what it found first: what "newHighRisk" counts is
  // listed by the secrets first seen at this time.
  json["finishedAt"] = outcome.finished_at;
  json["lastScan"] = state.last_scan.value_or("");
  json["newHighRisk"] = outcome.new_high_risk;
  json["scans"] = state.scans;
  return json_text(json);
}

void monitor_loop(AppState& app, const std::shared_ptr<SignalChannel>& channel,
                  const std::shared_ptr<std::atomic<bool>>& stop,
                  const std::shared_ptr<FolderMonitor::Shared>& shared, std::uint64_t debounce_ms) {
  const auto debounce = std::chrono::milliseconds(debounce_ms);
  std::optional<Clock::time_point> pending_since;
  for (;;) {
    if (stop->load()) return;
    switch (channel->receive_for(kMonitorStep)) {
      case SignalChannel::Received::signal:
        if (!pending_since) pending_since = Clock::now();
        break;
      case SignalChannel::Received::timeout:
        if (!pending_since) continue;
        break;
      case SignalChannel::Received::closed:
        return;
    }
    // A burst's period runs from its first change; later changes do not postpone the scan.
    if (Clock::now() - *pending_since < debounce) continue;
    channel->drain();

    ScanOptions options;
    options.mode = "quick";
    options.threads = kMonitorScanThreads;
    auto result = run_scan_job(app, options, true);

    std::lock_guard lock(shared->mutex);
    MonitorState& state = shared->state;
    if (result.ok()) {
      ++state.scans;
      state.last_scan = now_utc_timestamp();
      state.last_error.reset();
      emit_event(app, "monitor://scan", monitor_scan_json(result.value(), state));
      pending_since.reset();
    } else if (result.error().kind == ScanJobError::Kind::already_running) {
      // Another scan runs: try again one period from now.
      pending_since = Clock::now();
    } else {
      state.last_error = result.error().message;
      pending_since.reset();
    }
  }
}

}  // namespace

FolderMonitor::FolderMonitor(std::vector<fs::path> roots,
                             std::shared_ptr<std::atomic<std::uint64_t>> events)
    : roots_(std::move(roots)), events_(std::move(events)) {}

FolderMonitor::~FolderMonitor() {
  stop_->store(true);
  watcher_.reset();
}

MonitorState FolderMonitor::state() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->state;
}

Result<std::unique_ptr<FolderMonitor>> start_monitor(AppState& state, std::vector<fs::path> roots,
                                                     std::uint64_t debounce_ms) {
  auto channel = std::make_shared<SignalChannel>(kMonitorQueueSlots);
  auto events = std::make_shared<std::atomic<std::uint64_t>>(0);
  auto sender = std::make_shared<Sender>(channel);
  auto watcher = FolderWatcher::create([sender, events](const WatchEvent& event) {
    using Kind = WatchEvent::Kind;
    if (event.kind != Kind::create && event.kind != Kind::modify && event.kind != Kind::remove) {
      return;
    }
    events->fetch_add(1);
    sender->send();
  });
  sender.reset();  // the watcher's callback holds the one sending end
  if (!watcher.ok()) return Err(watcher.error());
  for (const fs::path& root : roots) {
    if (auto added = (*watcher)->add_root(root); !added.ok()) return Err(added.error());
  }

  auto monitor = std::make_unique<FolderMonitor>(std::move(roots), std::move(events));
  monitor->watcher_ = std::move(watcher).value();
  auto ended = std::make_shared<std::promise<void>>();
  monitor->ended_ = ended->get_future().share();
  auto started = state.start_thread("qvn-monitor", [&state, channel, ended, stop = monitor->stop_,
                                                    shared = monitor->shared_, debounce_ms]() {
    ended->set_value_at_thread_exit();
    monitor_loop(state, channel, stop, shared, debounce_ms);
  });
  if (!started.ok()) return Err(started.error());
  return monitor;
}

MonitorStatus monitor_snapshot(const FolderMonitor* monitor) {
  MonitorStatus status;
  if (monitor == nullptr) return status;
  const MonitorState state = monitor->state();
  status.running = true;
  for (const fs::path& root : monitor->roots()) status.watched.push_back(root.string());
  status.events = monitor->events();
  status.scans = state.scans;
  status.last_scan = state.last_scan;
  status.last_error = state.last_error;
  return status;
}

std::string monitor_status_json(const MonitorStatus& status) {
  nlohmann::ordered_json json;
  json["running"] = status.running;
  json["watched"] = status.watched;
  json["events"] = status.events;
  json["scans"] = status.scans;
  json["lastScan"] = status.last_scan ? nlohmann::ordered_json(*status.last_scan) : nullptr;
  json["lastError"] = status.last_error ? nlohmann::ordered_json(*status.last_error) : nullptr;
  return json_text(json);
}

}  // namespace qvn::app
