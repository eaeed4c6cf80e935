// A recursive file-system change watcher on inotify: one watch per folder, folders that appear
// later are watched as they appear, symbolic links below a root are never followed, and a
// queue overflow of the kernel is reported as a change.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "qvn/result.hpp"

namespace qvn::app {

struct WatchEvent {
  enum class Kind : std::uint8_t {
    create,  // an entry was created or moved in
    modify,  // a file's content changed, or the kernel dropped events (overflow)
    remove,  // an entry was deleted or moved out
    other,   // attribute changes, a watched folder itself going away
    error,   // a folder could not be watched or the events could not be read
  };
  Kind kind = Kind::other;
  std::filesystem::path path;  // the entry concerned; empty after an overflow
  std::string error;           // for Kind::error
};

// Called on the watcher's own thread, one event at a time. Must not block for long.
using WatchCallback = std::function<void(const WatchEvent&)>;

class FolderWatcher {
 public:
  // Creates the watcher and its reading thread. Fails with the system's text when inotify or
  // the thread is not available.
  static Result<std::unique_ptr<FolderWatcher>> create(WatchCallback callback);
  // Ends every watch and joins the reading thread; the callback is destroyed with it.
  ~FolderWatcher();
  FolderWatcher(const FolderWatcher&) = delete;
  FolderWatcher& operator=(const FolderWatcher&) = delete;

  // Watches `root` (a folder; a link at the root itself is followed) and every folder below
  // it. Fails with "cannot watch {path}: {system error}" when the root, or a folder below it
  // for a reason other than having gone or being unreadable (the watch limit), cannot be
  // watched; watches added by this call then stay until the watcher ends.
  Result<Ok> add_root(const std::filesystem::path& root);

 private:
  struct Impl;
  explicit FolderWatcher(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace qvn::app
