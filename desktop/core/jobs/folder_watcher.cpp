/*
 * Watches folder trees with inotify and reports changes through a callback from a reader thread.
 * create opens a non-blocking inotify descriptor and an eventfd that is used only to stop the
 * reader, then starts the thread in run(). add_root watches a root and every folder below it. The
 * map from watch descriptor to path and the root list are shared between the caller's thread and
 * the reader, and both are guarded by mutex. When a folder is created or the event queue
 * overflows, the reader walks the tree again so that folders made before a watch existed are
 * covered. Destruction wakes the reader, joins it and then closes both descriptors.
 */
#include "core/jobs/folder_watcher.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/platform_fs.hpp"

namespace qvn::app {
namespace {

namespace fs = std::filesystem;

// IN_ONLYDIR makes the watch fail on anything that is not a folder; IN_EXCL_UNLINK stops events
// for children once they are unlinked.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_MODIFY | IN_DELETE | IN_MOVED_FROM |
                                     IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                                     IN_ONLYDIR | IN_EXCL_UNLINK;

std::string system_error_text(int err) {
  // When inotify_add_watch returns ENOSPC it means the watch limit was reached, not that storage
  // is full, so the text says that instead.
  if (err == ENOSPC) return "the limit on watched folders was reached (os error 28)";
  return platform::errno_text(err);
}

std::string cannot_watch(const fs::path& path, int err) {
  return "cannot watch " + path.string() + ": " + system_error_text(err);
}

// A folder that went away or cannot be read while a tree is walked is passed over.
bool is_passable(int err) {
  // These errors mean the folder vanished, was replaced, or is off limits between listing and
  // watching, so it is skipped without an event.
  return err == ENOENT || err == EACCES || err == ENOTDIR || err == ELOOP || err == EPERM;
}

// The folders listed directly in `dir` (links excluded) and, in `entries`, every entry.
void list_folder(const fs::path& dir, bool follow, std::vector<fs::path>& folders,
                 std::vector<fs::path>* entries) {
  // Without follow, O_NOFOLLOW makes a link at dir fail to open. Any open failure leaves both
  // lists unchanged.
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
  if (fd < 0) return;
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return;
  }
  while (const dirent* entry = ::readdir(listing)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    fs::path path = dir / entry->d_name;
    // DT_DIR never describes a link. DT_UNKNOWN, which some filesystems return, is settled by
    // fstatat without following links, so a link to a folder is never walked.
    bool is_folder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st {};
      is_folder =
          ::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    if (is_folder) folders.push_back(path);
    // Files and folders both go into entries, including the folders that are walked next.
    if (entries != nullptr) entries->push_back(std::move(path));
  }
  ::closedir(listing);
}

}  // namespace

struct FolderWatcher::Impl {
  int inotify_fd = -1;
  int wake_fd = -1;
  WatchCallback callback;
  std::thread reader;

  std::mutex mutex;
  // Filled by add_tree and emptied by IN_IGNORED in handle(); read on the reader thread to turn a
  // watch descriptor into a path.
  std::unordered_map<int, fs::path> paths;  // guarded by mutex
  std::vector<fs::path> roots;              // guarded by mutex

  ~Impl() {
    // The reader is not joinable if create failed before starting it. The eventfd write makes poll
    // in run() return on fds[1].
    if (reader.joinable()) {
      const std::uint64_t one = 1;
      [[maybe_unused]] auto written = ::write(wake_fd, &one, sizeof one);
      reader.join();
    }
    if (inotify_fd >= 0) ::close(inotify_fd);
    if (wake_fd >= 0) ::close(wake_fd);
  }

  // Watches `top` and the folders below it. With `strict`, a folder below the root that cannot
  // be watched for another reason than is_passable fails the call; otherwise such failures are
  // reported as error events. `entries`, when given, receives every entry found below `top`.
  Result<Ok> add_tree(const fs::path& top, bool follow_top, bool strict,
                      std::vector<fs::path>* entries) {
    // Depth-first walk over an explicit stack; list_folder pushes each subfolder onto pending.
    std::vector<fs::path> pending{top};
    bool first = true;
    while (!pending.empty()) {
      fs::path dir = std::move(pending.back());
      pending.pop_back();
      // Only the top folder may be reached through a link; every folder below is watched with
      // IN_DONT_FOLLOW.
      const bool follow = first && follow_top;
      const int wd =
          ::inotify_add_watch(inotify_fd, dir.c_str(), kWatchMask | (follow ? 0 : IN_DONT_FOLLOW));
      if (wd < 0) {
        const int err = errno;
        // A top folder that cannot be watched fails the call whatever strict says, for example a
        // root that does not exist.
        if (first) return Err(cannot_watch(dir, err));
        if (!is_passable(err)) {
          if (strict) return Err(cannot_watch(dir, err));
          callback(WatchEvent{WatchEvent::Kind::error, dir, cannot_watch(dir, err)});
        }
        first = false;
        continue;
      }
      {
        std::lock_guard lock(mutex);
        // inotify returns the existing descriptor for a folder that is already watched, so walking
        // the tree again overwrites the same entry rather than adding a new one.
        paths[wd] = dir;
      }
      list_folder(dir, follow, pending, entries);
      first = false;
    }
    return Ok{};
  }

  void handle(const inotify_event& event) {
    if (event.mask & IN_Q_OVERFLOW) {
      // Events were dropped, so a modify with an empty path only signals that something changed.
      callback(WatchEvent{WatchEvent::Kind::modify, {}, {}});
      // Folders created while events were lost have no watch yet.
      std::vector<fs::path> current;
      {
        std::lock_guard lock(mutex);
        // The roots are copied and the lock released before walking, because add_tree takes the
        // same non-recursive mutex for each folder.
        current = roots;
      }
      for (const fs::path& root : current) {
        if (auto added = add_tree(root, true, false, nullptr); !added.ok()) {
          callback(WatchEvent{WatchEvent::Kind::error, root, added.error()});
        }
      }
      return;
    }
    fs::path path;
    {
      std::lock_guard lock(mutex);
      auto it = paths.find(event.wd);
      if (it == paths.end()) return;
      // IN_IGNORED arrives once a watch is gone, for example after its folder was deleted, so the
      // entry is dropped.
      if (event.mask & IN_IGNORED) {
        paths.erase(it);
        return;
      }
      // A nonzero len means the event names a child of the watched folder; otherwise it is about
      // the folder itself.
      path = event.len > 0 ? it->second / event.name : it->second;
    }
    using Kind = WatchEvent::Kind;
    // IN_ATTRIB, IN_DELETE_SELF and IN_MOVE_SELF fall through to other. Create is tested first
    // when flags combine.
    Kind kind = Kind::other;
    if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
      kind = Kind::create;
    } else if (event.mask & IN_MODIFY) {
      kind = Kind::modify;
    } else if (event.mask & (IN_DELETE | IN_MOVED_FROM)) {
      kind = Kind::remove;
    }
    callback(WatchEvent{kind, path, {}});
    // Folders that were created or moved in are walked without following a link at their own path.
    if (kind == Kind::create && (event.mask & IN_ISDIR)) {
      // What was made inside the new folder before its watch existed is reported here.
      std::vector<fs::path> found;
      if (auto added = add_tree(path, false, false, &found); !added.ok()) {
        callback(WatchEvent{Kind::error, path, added.error()});
      }
      for (fs::path& entry : found) callback(WatchEvent{Kind::create, std::move(entry), {}});
    }
  }

  void run() {
    // Aligned for inotify_event and sized to hold many variable-length records from a single read.
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      pollfd fds[2] = {{inotify_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        callback(WatchEvent{
            WatchEvent::Kind::error, {}, "cannot wait for changes: " + system_error_text(errno)});
        return;
      }
      // The stop request is checked before reading, so it takes effect even while changes are
      // pending.
      if (fds[1].revents != 0) return;
      const ssize_t n = ::read(inotify_fd, buffer, sizeof buffer);
      if (n < 0) {
        // EAGAIN comes from the non-blocking descriptor when poll woke but nothing could be read.
        if (errno == EINTR || errno == EAGAIN) continue;
        callback(WatchEvent{
            WatchEvent::Kind::error, {}, "cannot read changes: " + system_error_text(errno)});
        return;
      }
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        handle(*event);
        // Each record is the fixed header followed by len bytes of padded name.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }
};

FolderWatcher::FolderWatcher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FolderWatcher::~FolderWatcher() = default;

Result<std::unique_ptr<FolderWatcher>> FolderWatcher::create(WatchCallback callback) {
  auto impl = std::make_unique<Impl>();
  impl->callback = std::move(callback);
  // Non-blocking, so a read after a wake-up with nothing queued returns EAGAIN instead of hanging
  // the reader.
  impl->inotify_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (impl->inotify_fd < 0) {
    return Err("cannot create a folder watcher: " + system_error_text(errno));
  }
  impl->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (impl->wake_fd < 0) {
    return Err("cannot create a folder watcher: " + system_error_text(errno));
  }
  try {
    // The thread holds a raw pointer to the heap Impl; this is valid because ~Impl joins the
    // thread before Impl is freed.
    Impl* raw = impl.get();
    impl->reader = std::thread([raw] { raw->run(); });
  } catch (const std::system_error& e) {
    return Err("cannot create a folder watcher: " + system_error_text(e.code().value()));
  }
  return std::unique_ptr<FolderWatcher>(new FolderWatcher(std::move(impl)));
}

Result<Ok> FolderWatcher::add_root(const fs::path& root) {
  auto added = impl_->add_tree(root, true, true, nullptr);
  // A root is recorded only when watching it succeeded, so overflow rescans cover only roots that
  // were watched.
  if (added.ok()) {
    std::lock_guard lock(impl_->mutex);
    impl_->roots.push_back(root);
  }
  return added;
}

}  // namespace qvn::app
