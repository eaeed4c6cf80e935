// Fuzzes every command through the application's real dispatcher, as the window drives it: each
// line of the input is one message of the page, read by the shell's own reader and dispatched,
// and the reply is awaited before the next line. Aborts when a reply is not one JSON text, when
// a refusal is empty or echoes more than a short text, or when a call gets no reply or two.
//
// Nothing is written outside a private folder made at start-up:
// - the folder is /tmp/qvn-fuzz-<uid>/commands-<n> (see claim_root);
// - QVN_HOME, CLAUDE_CONFIG_DIR, CODEX_HOME, HOME, TMPDIR and the XDG folders point into it, so
//   scans read only the small agent homes written there and the data folder is its own;
// - the state's launcher starts nothing (LOCALAPPDATA names an empty stand-in editor, so that
//   open_in_editor gets as far as the launcher), and its thread starter runs a scan job on the
//   calling task thread (every scan ends with its call) and refuses the folder monitor's thread;
// - the path arguments of the commands that write or read a named file (export_report's path,
//   redact_copy's source and output, start_scan's custom paths) are moved into the folder: an
//   absolute path P becomes <folder>/files/P, and "@DATA@" at the start names the data folder,
//   so that the refusals of outputs inside it run; a ".." part becomes "dotdot". Everything
//   else of a path (NUL bytes, length, a missing folder) reaches the command unchanged.
// Before each input the data folder is put back to the one made at start-up: a fixed
// fingerprint key (so that seeds can name real findings by fingerprint), one normal and one
// demo scan in the store. Set QVN_FUZZ_VERBOSE to print every call and reply to standard error.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "../rng.hpp"
#include "bridge_protocol.hpp"
#include "core/app/dispatcher.hpp"
#include "core/app/shell_port.hpp"
#include "core/app/state.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Calls of one input past this are not run: a scan each could make one input slow.
constexpr std::size_t kMaxCalls = 8;
// A refusal names at most a short part of what it was sent: a path, a name, a key.
constexpr std::size_t kMaxErrorBytes = 8 * 1024;
// Far longer than any command takes on the small homes, even with a custom rule file that every
// command compiles again (seconds under the sanitizers on a busy machine): a call that takes
// this long hangs.
constexpr auto kReplyTimeout = std::chrono::seconds(300);

const bool verbose = std::getenv("QVN_FUZZ_VERBOSE") != nullptr;

struct Folders {
  fs::path root;
  fs::path data;    // QVN_HOME
  fs::path saved;   // the data folder as start-up left it
  fs::path files;   // where absolute path arguments land
  fs::path claude;  // CLAUDE_CONFIG_DIR
  fs::path codex;   // CODEX_HOME
};

Folders* folders = nullptr;

// The one state and dispatcher, made at start-up and kept: starting the command threads for
// every input would cost more than most commands.
struct App {
  qvn::app::AppState* state = nullptr;
  qvn::app::Dispatcher* dispatcher = nullptr;
};
App app;

class NullPort : public qvn::app::ShellPort {
 public:
  void emit(std::string_view, std::string payload_json) override {
    if (!json::accept(payload_json)) std::abort();
  }
  void notify(std::string_view, std::string_view) override {}
};

qvn::Result<qvn::Ok> run_here(std::string_view name, std::function<void()> body) {
  if (name == "qvn-monitor") return qvn::Err(std::string("cannot start thread qvn-monitor: off"));
  body();
  return qvn::Ok{};
}

void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Credential-shaped texts made at run time, so that none is committed.
std::string token(std::string_view prefix, std::size_t n, std::uint64_t salt) {
  return std::string(prefix) +
         qvn::bench::Rng(salt).chars(
             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", n);
}
std::string transcript() {
  const std::string texts[] = {
      "deploy with " + token("ghp_", 36, 1),
      "aws key " + token("AKIA", 16, 2) + " in the config",
      "DATABASE_URL=postgres://admin:" + token("", 20, 3) + "@db.internal:5432/app",
      "mail jane.doe@example.org about the release",
  };
  std::string out;
  for (const std::string& text : texts) {
    out += R"({"type":"user","cwd":"/work/demo","timestamp":"2026-03-01T10:00:00Z",)"
           R"("message":{"role":"user","content":")" +
           text + "\"}}\n";
  }
  return out;
}

void write_sources(const Folders& f) {
  write_file(f.files / "transcript.jsonl", transcript());
  write_file(f.files / "notes.txt", "token " + token("ghp_", 36, 4) + "\n");
}

// Runs one message as the window would; false when the reader refused it or no command has
// its name.
bool call(qvn::app::Dispatcher& dispatcher, std::string_view message);

// A folder of its own at a fixed path, /tmp/qvn-fuzz-<uid>/commands-<n>, so that the findings'
// ids (which hold their file's path) are the same in every run and the seeds can name them. The
// first slot whose lock is free is taken and emptied (a crashed run leaves its folder behind);
// the lock is held until the process ends.
fs::path claim_root() {
  const fs::path base = "/tmp/qvn-fuzz-" + std::to_string(::geteuid());
  ::mkdir(base.c_str(), 0700);
  struct stat st {};
  if (::lstat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    std::abort();
  }
  for (int slot = 0; slot < 64; ++slot) {
    const fs::path lock = base / ("commands-" + std::to_string(slot) + ".lock");
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      continue;
    }
    const fs::path root = base / ("commands-" + std::to_string(slot));
    fs::remove_all(root);
    fs::create_directory(root);
    return root;  // the descriptor stays open: the lock lasts as long as the process
  }
  std::abort();
}

void start_up() {
  static Folders f;
  f.root = claim_root();
  f.data = f.root / "data";
  f.saved = f.root / "saved";
  f.files = f.root / "files";
  f.claude = f.root / "claude";
  f.codex = f.root / "codex";
  folders = &f;
  const std::pair<const char*, fs::path> env[] = {
      {"QVN_HOME", f.data},
      {"CLAUDE_CONFIG_DIR", f.claude},
      {"CODEX_HOME", f.codex},
      {"HOME", f.root / "home"},
      {"TMPDIR", f.root / "tmp"},
      {"XDG_DATA_HOME", f.root / "home/.local/share"},
      {"XDG_CONFIG_HOME", f.root / "home/.config"},
      {"XDG_CACHE_HOME", f.root / "home/.cache"},
      {"XDG_STATE_HOME", f.root / "home/.local/state"},
      {"XDG_RUNTIME_DIR", f.root / "run"},
      {"LOCALAPPDATA", f.root / "local"},
  };
  for (const auto& [name, path] : env) {
    fs::create_directories(path);
    ::setenv(name, path.c_str(), 1);
  }
  ::chmod(f.data.c_str(), 0700);
  ::chmod((f.root / "run").c_str(), 0700);
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(folders->root, ec);
  });

  write_file(f.claude / "projects/-work-demo/session-1.jsonl", transcript());
  write_file(
      f.codex / "sessions/2026/03/01/rollout-2026-03-01T10-00-00-1.jsonl",
      R"({"timestamp":"2026-03-01T10:00:00Z","type":"session_meta","payload":{"cwd":"/work/demo"}})"
      "\n"
      R"({"timestamp":"2026-03-01T10:00:01Z","type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":"export OPENAI_API_KEY=)" +
          token("sk-proj-", 48, 5) + "\"}]}}\n");
  write_sources(f);
  // An editor for open_in_editor to find; the launcher never starts it.
  write_file(f.root / "local/Programs/Microsoft VS Code/Code.exe", "");
  write_file(f.data / "fingerprint.qvn-key",
             "5f0c1b7e2a9d4c3b8e6f0a1d2c3b4a5968778695a4b3c2d1e0f1a2b3c4d5e6f7\n");
  ::chmod((f.data / "fingerprint.qvn-key").c_str(), 0600);

  // The store every input starts from: a normal and a demo scan, the mode back to normal.
  static NullPort port;
  static qvn::app::AppState state;
  state.port = &port;
  state.start_thread = run_here;
  state.launcher.start = [](const fs::path&, const std::vector<std::string>&) {
    return qvn::Result<qvn::Ok>(qvn::Ok{});
  };
  state.launcher.run = [](const fs::path&, const std::vector<std::string>&,
                          std::chrono::milliseconds) { return qvn::Result<int>(1); };
  static qvn::app::Dispatcher dispatcher(state, 2);
  app = {&state, &dispatcher};
  for (const char* message : {
           R"({"cmd":"start_scan","args":{"options":{"mode":"full"}}})",
           R"({"cmd":"set_demo","args":{"enabled":true}})",
           R"({"cmd":"start_scan","args":{"options":{"mode":"full"}}})",
           R"({"cmd":"set_demo","args":{"enabled":false}})",
       }) {
    if (!call(dispatcher, message)) std::abort();
  }
  fs::copy(f.data, f.saved, fs::copy_options::recursive);
}

// The state and the data folder as start-up left them. No call runs between inputs: each
// input waits for its replies, and a scan ends with its call.
void reset() {
  const Folders& f = *folders;
  fs::remove_all(f.data);
  fs::copy(f.saved, f.data, fs::copy_options::recursive);
  fs::remove_all(f.files);
  write_sources(f);
  app.state->demo.store(false);
  app.state->close_to_tray.store(false);
  app.state->cancel_requested->store(false);
  if (app.state->scan_running->load() || app.state->monitor) std::abort();
}

// A path argument moved into the private folder (see the top of this file).
std::string sandboxed(const std::string& text) {
  const Folders& f = *folders;
  std::string out;
  constexpr std::string_view kData = "@DATA@";
  if (std::string_view(text).starts_with(kData)) {
    out = f.data.string() + text.substr(kData.size());
  } else if (!text.empty() && text.front() == '/') {
    out = f.files.string() + text;
  } else {
    out = text;
  }
  // Every ".." part, between slashes or at either end.
  for (std::size_t at = 0; (at = out.find("..", at)) != std::string::npos;) {
    const bool starts = at == 0 || out[at - 1] == '/';
    const bool ends = at + 2 == out.size() || out[at + 2] == '/';
    if (starts && ends) {
      out.replace(at, 2, "dotdot");
      at += 6;
    } else {
      at += 2;
    }
  }
  return out;
}

void sandbox_text(json& args, const char* key) {
  const auto it = args.find(key);
  if (it != args.end() && it->is_string()) *it = sandboxed(it->get<std::string>());
}

std::string sandbox_paths(std::string_view cmd, std::string args_json) {
  if (cmd != "export_report" && cmd != "redact_copy" && cmd != "start_scan") return args_json;
  json args = json::parse(args_json);
  sandbox_text(args, "path");
  sandbox_text(args, "source");
  sandbox_text(args, "output");
  const auto options = args.find("options");
  if (options != args.end() && options->is_object()) {
    const auto paths = options->find("customPaths");
    if (paths != options->end() && paths->is_array()) {
      for (json& path : *paths) {
        if (path.is_string()) path = sandboxed(path.get<std::string>());
      }
    }
  }
  return args.dump();
}

bool call(qvn::app::Dispatcher& dispatcher, std::string_view message) {
  auto page_call = qvn::shell::parse_page_call(message);
  if (!page_call.ok() || page_call->pull) return false;
  if (qvn::shell::route_call(page_call->cmd) != qvn::shell::CallRoute::kProgram) return false;
  const std::string args = sandbox_paths(page_call->cmd, std::move(page_call->args_json));
  auto replied = std::make_shared<std::promise<qvn::app::Reply>>();
  auto replies = std::make_shared<std::atomic<int>>(0);
  const bool known =
      dispatcher.dispatch(page_call->cmd, args, [replied, replies](qvn::app::Reply r) {
        // A second reply would be lost by the shell, which answers a call once.
        if (replies->fetch_add(1) > 0) std::abort();
        replied->set_value(std::move(r));
      });
  if (!known) return false;
  auto future = replied->get_future();
  if (future.wait_for(kReplyTimeout) != std::future_status::ready) std::abort();
  const qvn::app::Reply reply = future.get();
  if (verbose) {
    std::fprintf(stderr, "%s %s\n  -> %s %s\n", page_call->cmd.c_str(), args.c_str(),
                 reply.ok ? "ok" : "error", reply.body.c_str());
  }
  if (reply.ok) {
    if (!json::accept(reply.body)) std::abort();
  } else if (reply.body.empty() || reply.body.size() > kMaxErrorBytes) {
    std::abort();
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  start_up();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  reset();
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  for (std::size_t calls = 0; !rest.empty() && calls < kMaxCalls; ++calls) {
    const std::size_t end = rest.find('\n');
    (void)call(*app.dispatcher, rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return 0;
}
