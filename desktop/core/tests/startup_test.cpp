// The close-to-tray preference read once at start-up.

#include "core/app/startup.hpp"
#include "core/app/mode.hpp"
#include "core/app/state.hpp"
#include "core/commands/routines.hpp"
#include "qvn/store.hpp"
#include "support/app_fixture.hpp"

namespace qvn::app {
namespace {

namespace fs = std::filesystem;

class StartupTest : public test::AppTest {};

TEST_F(StartupTest, CloseToTraySettingIsExactlyTrue) {
  EXPECT_FALSE(read_close_to_tray_setting());  // no data folder yet: created, key absent
  EXPECT_TRUE(fs::is_regular_file(data() / "qvn.db"));
  struct Case {
    std::string value;
    bool on;
  };
  for (const Case& c : std::vector<Case>{
           {"true", true}, {"True", false}, {"true ", false}, {"1", false}, {"", false}}) {
    {
      auto store = open_store(data() / "qvn.db");
      ASSERT_TRUE(write_setting(*store, "closeToTray", c.value).ok());
    }
    EXPECT_EQ(read_close_to_tray_setting(), c.on) << "'" << c.value << "'";
  }
  // Demo mode never counts: only the data folder's own database is read.
  {
    state_.demo = true;
    auto demo = open_app_store(state_);
    ASSERT_TRUE(write_setting(*demo, "closeToTray", "true").ok());
    auto normal = open_store(data() / "qvn.db");
    ASSERT_TRUE(write_setting(*normal, "closeToTray", "false").ok());
  }
  EXPECT_FALSE(read_close_to_tray_setting());

  dir_.write("data/qvn.db", std::string(4096, 'x'));  // not a database
  EXPECT_FALSE(read_close_to_tray_setting());
}

}  // namespace
}  // namespace qvn::app
