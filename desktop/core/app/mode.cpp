#include "core/app/mode.hpp"

#include "core/app/state.hpp"
#include "qvn/datadir.hpp"
#include "qvn/discovery.hpp"

namespace qvn::app {

Mode current_mode(const AppState& state) {
  return mode_of(state.demo.load(std::memory_order_acquire));
}

Mode mode_of(bool demo) {
  Mode mode{demo, data_dir()};
  if (demo && !mode.folder.empty()) mode.folder /= "demo";
  return mode;
}

std::filesystem::path demo_home_folder(const Mode& demo_mode) { return demo_mode.folder / "home"; }

Result<Store> open_mode_store(const Mode& mode) {
  if (mode.folder.empty()) {
    return Err(store_error_text(
        StoreError{StoreError::Kind::database, "no private data folder is available", 0}));
  }
  // The store goes on to create its file when the folder could not be made, and then names
  // only the file's failure ("No such file or directory"), not the folder's.
  if (auto made = ensure_private_dir(mode.folder); !made.ok()) {
    return Err(store_error_text(StoreError{StoreError::Kind::database, made.error(), 0}));
  }
  auto store = open_store(mode.folder / "qvn.db");
  if (!store.ok()) return Err(store_error_text(store.error()));
  return std::move(store).value();
}

Result<Store> open_app_store(const AppState& state) { return open_mode_store(current_mode(state)); }

std::vector<AgentRoot> agent_roots(const Mode& mode) {
  if (!mode.demo) return discover_agents();
  const std::filesystem::path home = demo_home_folder(mode);
  return {AgentRoot{home / "claude", "demo", AgentKind::claude_code},
          AgentRoot{home / "codex", "demo", AgentKind::codex}};
}

}  // namespace qvn::app
