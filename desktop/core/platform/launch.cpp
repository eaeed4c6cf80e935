/*
 * Starts outside programs through posix_spawn, with no shell and no PATH search. spawn builds the
 * argument vector with the absolute program path as its first entry, closes every descriptor above
 * standard error in the child, gives the child default signal handling and an empty mask, and
 * returns the child's id or an error number. start_program returns at once and leaves the reaping
 * to a detached waiter thread. run_program polls until its deadline, kills the child with SIGKILL
 * once the deadline passes, and reaps it. Both turn the wait status into one number through
 * exit_status.
 */
#include "core/platform/launch.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <thread>
#include "base/platform_fs.hpp"

// Handed to posix_spawn unchanged, so the child inherits the application's whole environment.
extern char** environ;

namespace qvn::app {
namespace {

// posix_spawn's file actions, released on every path.
class FileActions {
 public:
  // ok_ records whether init succeeded, so the destructor destroys only an initialised object and
  // spawn can refuse with ENOMEM instead.
  FileActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
  ~FileActions() {
    if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
  }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

// Starts the child with every descriptor above the standard three closed. Returns the child's
// id or the error number.
Result<pid_t, int> spawn(const std::filesystem::path& program, const std::vector<std::string>& args,
                         bool quiet) {
  // A relative path is refused with ENOENT before anything is set up, so neither the working
  // folder nor a search path can choose the program.
  if (!program.is_absolute()) return Err(ENOENT);
  FileActions actions;
  if (!actions.ok()) return Err(ENOMEM);
  // With quiet set, descriptor 1 is opened on /dev/null and then copied onto 2, so both output
  // streams land there. The order matters: the dup2 copies the descriptor the open has just made.
  if (quiet) {
    ::posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2(actions.get(), STDOUT_FILENO, STDERR_FILENO);
  }
  ::posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);

  // owned keeps the strings alive while argv points into them. argv is built only after owned is
  // complete, because any growth of owned would move the strings and leave the pointers dangling.
  std::vector<std::string> owned;
  owned.reserve(args.size() + 1);
  // The full program path becomes the child's argv[0], ahead of the caller's arguments.
  owned.push_back(program.string());
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : owned) argv.push_back(a.data());
  // The vector ends with a null pointer, as exec requires.
  argv.push_back(nullptr);

  // The child starts with default signal handling and an empty signal mask.
  posix_spawnattr_t attr;
  if (::posix_spawnattr_init(&attr) != 0) return Err(ENOMEM);
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  ::posix_spawnattr_setsigdefault(&attr, &all);
  ::posix_spawnattr_setsigmask(&attr, &none);
  ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  // owned[0] is the absolute path, and posix_spawn (not posix_spawnp) runs it as it stands.
  const int rc = ::posix_spawn(&pid, owned[0].c_str(), actions.get(), &attr, argv.data(), environ);
  ::posix_spawnattr_destroy(&attr);
  // posix_spawn returns its error number instead of setting errno, so rc itself is what the caller
  // gets back.
  if (rc != 0) return Err(rc);
  return pid;
}

// Folds a wait status into one number. A normal exit gives its code (0 to 255), and a death by
// signal gives 128 plus the signal, so SIGKILL (9) gives 137. Any other status gives 255.
int exit_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 255;
}

}  // namespace

Result<Ok> start_program(const std::filesystem::path& program,
                         const std::vector<std::string>& args) {
  auto pid = spawn(program, args, false);
  if (!pid.ok()) return Err(platform::errno_text(pid.error()));
  try {
    // The child's id is captured by value, so the detached thread does not depend on this frame.
    // The loop retries only on EINTR; any other result ends the wait.
    std::thread([child = *pid] {
      int status = 0;
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread for the waiter: wait here instead, so that no zombie is left behind.
    int status = 0;
    while (::waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  return Ok{};
}

Result<int> run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                        std::chrono::milliseconds timeout) {
  auto pid = spawn(program, args, true);
  if (!pid.ok()) return Err(platform::errno_text(pid.error()));
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  for (;;) {
    // WNOHANG returns 0 while the child still runs and returns its id once it has ended.
    const pid_t done = ::waitpid(*pid, &status, WNOHANG);
    if (done == *pid) return exit_status(status);
    // EINTR simply leads to the next round; any other failure ends the call with the system's
    // text.
    if (done < 0 && errno != EINTR) return Err(platform::errno_text(errno));
    // The deadline is checked only after a poll, so a timeout of zero still looks once for a child
    // that has already ended.
    if (std::chrono::steady_clock::now() >= deadline) break;
    // The 10 ms step bounds both the processor time spent and how late an end is noticed.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(*pid, SIGKILL);
  while (::waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
  }
  return exit_status(status);
}

}  // namespace qvn::app
