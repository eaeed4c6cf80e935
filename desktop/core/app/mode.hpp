// The mode the application runs in: the user's agent homes with the store of the data folder,
// or demo mode with the demo folder's store and generated homes. A command or job that uses
// more than one of these reads the mode once and keeps to that one value, so that a switch in
// between never mixes the two (a demo scan saved into the real store).
#pragma once

#include <filesystem>
#include <vector>

#include "qvn/result.hpp"
#include "qvn/scan_types.hpp"
#include "qvn/store.hpp"

namespace qvn::app {

struct AppState;

struct Mode {
  bool demo = false;
  // The data folder of the mode: the program's data folder, or its "demo" folder in demo mode.
  // Empty when no private data folder is available.
  std::filesystem::path folder;
};

// The mode as it is now.
Mode current_mode(const AppState& state);
// The mode of the given kind, whatever the state says.
Mode mode_of(bool demo);

// The generated agent homes of demo mode, below the demo folder.
std::filesystem::path demo_home_folder(const Mode& demo_mode);

// qvn.db of the mode's folder; folders and schema are created when missing. Fails with the
// store's error text.
Result<Store> open_mode_store(const Mode& mode);
// As open_mode_store for the mode as it is now, for a command that uses nothing else of it.
Result<Store> open_app_store(const AppState& state);

// The agent homes of the mode: in demo mode the demo home's claude and codex folders (origin
// "demo", not checked on disk); otherwise the discovered homes.
std::vector<AgentRoot> agent_roots(const Mode& mode);

}  // namespace qvn::app
