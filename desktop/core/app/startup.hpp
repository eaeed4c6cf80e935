// What the shell reads once at start-up.
#pragma once

namespace qvn::app {

// The close-to-tray preference: the setting closeToTray of qvn.db in the data folder (never
// the demo one; folder and schema are created when missing) is exactly "true". An absent key
// and every failure give false, silently. No connection stays open.
bool read_close_to_tray_setting();

}  // namespace qvn::app
