// A private D-Bus session bus (a dbus-daemon of its own) with a stand-in for the desktop's file
// manager on it: it owns org.freedesktop.FileManager1 and records every ShowItems call.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qvn::app::test {

class FakeFileManager {
 public:
  struct ShowItems {
    std::vector<std::string> uris;
    std::string startup_id;
    friend bool operator==(const ShowItems&, const ShowItems&) = default;
  };

  // Starts the bus with its socket in `folder` and the service on it; `ready()` tells whether
  // both came up.
  explicit FakeFileManager(const std::filesystem::path& folder);
  ~FakeFileManager();
  FakeFileManager(const FakeFileManager&) = delete;
  FakeFileManager& operator=(const FakeFileManager&) = delete;

  bool ready() const;
  // The bus address, for DBUS_SESSION_BUS_ADDRESS.
  const std::string& address() const;
  std::vector<ShowItems> calls() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace qvn::app::test
