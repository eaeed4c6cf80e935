// The argument frame and the checks of the commands, driven through the real dispatcher: one
// table of calls with their exact replies or error texts.

#include <nlohmann/json.hpp>

#include <future>

#include "core/app/dispatcher.hpp"
#include "support/app_fixture.hpp"

namespace qvn::app {
namespace {

using namespace std::chrono_literals;

class CommandsFrameTest : public test::AppTest {
 protected:
  // An empty result from dispatch_and_wait becomes a failed Reply reading "Command <name> not
  // found", so names missing from the dispatcher's table are compared in the tables like any other
  // error text.
  Reply call(std::string_view name, std::string args) {
    return test::dispatch_and_wait(dispatcher_, name, std::move(args))
        .value_or(Reply{false, "Command " + std::string(name) + " not found"});
  }

  // Declared in the derived fixture, so it is constructed after the base's state_ that it takes
  // and destroyed before it.
  Dispatcher dispatcher_{state_, 2};
};

// Joins n copies of unit with sep between neighbours and none at either end: repeat("a", 3) gives
// "a,a,a", and n = 0 gives an empty string. The tests use it to build fingerprint arrays of an
// exact length.
std::string repeat(std::string_view unit, std::size_t n, std::string_view sep = ",") {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) out += sep;
    out += unit;
  }
  return out;
}

// The cases run in order against one state, so later rows depend on earlier ones. The successful
// add_exception rows reply ids 1 to 4 because none of the refused adds before them stored a row.
// remove_exception of id 4 replies true the first time and false the second.
TEST_F(CommandsFrameTest, RepliesAndErrorTexts) {
  // Kept with its quotes, 16 lowercase hex characters, so it can be spliced straight into a JSON
  // array.
  const std::string fp = "\"0123456789abcdef\"";
  struct Case {
    std::string name;
    std::string args;
    bool ok;
    std::string body;
  };
  // Limits are bracketed from both sides. With 10001 fingerprints the call fails with "invalid
  // fingerprint", while with 10000 it succeeds and replies the count. A list of fp, its uppercase
  // form and fp again replies 3, so the count keeps case variants and repeats. The unknown key
  // "extra" is ignored. A rule value of 64 characters passes and 65 fails; a path of 1024 passes
  // and 1025 fails. A path of only spaces and an ideographic space is refused.
  const std::vector<Case> cases = {
      // Missing keys, also when the payload is JSON but no object.
      {"finding_detail", "{}", false,
       "invalid args `id` for command `finding_detail`: command finding_detail missing required "
       "key id"},
      {"finding_detail", "[\"x\"]", false,
       "invalid args `id` for command `finding_detail`: command finding_detail missing required "
       "key id"},
      {"set_status", R"({"status":"new","note":""})", false,
       "invalid args `fingerprints` for command `set_status`: command set_status missing "
       "required key fingerprints"},
      {"start_scan", "{}", false,
       "invalid args `options` for command `start_scan`: command start_scan missing required key "
       "options"},
      // Values of the wrong kind.
      {"finding_detail", R"({"id":7})", false,
       "invalid args `id` for command `finding_detail`: invalid type: integer `7`, expected a "
       "string"},
      {"finding_detail", R"({"id":null})", false,
       "invalid args `id` for command `finding_detail`: invalid type: null, expected a string"},
      {"remove_exception", R"({"id":1.5})", false,
       "invalid args `id` for command `remove_exception`: invalid type: floating point `1.5`, "
       "expected i64"},
      {"remove_exception", R"({"id":"3"})", false,
       "invalid args `id` for command `remove_exception`: invalid type: string \"3\", expected "
       "i64"},
      {"remove_exception", R"({"id":9223372036854775808})", false,
       "invalid args `id` for command `remove_exception`: invalid value: integer "
       "`9223372036854775808`, expected i64"},
      {"set_status", R"({"fingerprints":"abc","status":"new","note":""})", false,
       "invalid args `fingerprints` for command `set_status`: invalid type: string \"abc\", "
       "expected a sequence"},
      {"set_status", R"({"fingerprints":[true],"status":"new","note":""})", false,
       "invalid args `fingerprints` for command `set_status`: invalid type: boolean `true`, "
       "expected a string"},
      {"set_status", R"({"fingerprints":[],"status":{},"note":""})", false,
       "invalid args `status` for command `set_status`: invalid type: map, expected a string"},
      {"add_exception", R"({"kind":"rule","value":"x","reason":"r","expiresAt":5})", false,
       "invalid args `expiresAt` for command `add_exception`: invalid type: integer `5`, "
       "expected a string"},
      // ScanOptions.
      {"start_scan", R"({"options":"quick"})", false,
       "invalid args `options` for command `start_scan`: invalid type: string \"quick\", "
       "expected struct ScanOptions"},
      {"start_scan", R"({"options":["quick"]})", false,
       "invalid args `options` for command `start_scan`: invalid type: sequence, expected "
       "struct ScanOptions"},
      {"start_scan", R"({"options":{"agents":["claude"]}})", false,
       "invalid args `options` for command `start_scan`: missing field `mode`"},
      {"start_scan", R"({"options":{"mode":"full","threads":-1}})", false,
       "invalid args `options` for command `start_scan`: invalid value: integer `-1`, expected "
       "usize"},
      {"start_scan", R"({"options":{"mode":"full","threads":2.5}})", false,
       "invalid args `options` for command `start_scan`: invalid type: floating point `2.5`, "
       "expected usize"},
      {"start_scan", R"({"options":{"mode":"full","threads":4.0}})", false,
       "invalid args `options` for command `start_scan`: invalid type: floating point `4.0`, "
       "expected usize"},
      {"start_scan", R"({"options":{"mode":"full","includeOptional":"yes"}})", false,
       "invalid args `options` for command `start_scan`: invalid type: string \"yes\", expected "
       "a boolean"},
      {"start_scan", R"({"options":{"mode":"full","project":5}})", false,
       "invalid args `options` for command `start_scan`: invalid type: integer `5`, expected a "
       "string"},
      {"start_scan", R"({"options":{"mode":"full","areas":null}})", false,
       "invalid args `options` for command `start_scan`: invalid type: null, expected a "
       "sequence"},
      {"start_scan", R"({"options":{"mode":"Quick"}})", false, "unknown scan mode 'Quick'"},
      // set_status checks, in order.
      {"set_status", R"({"fingerprints":["bad"],"status":"later","note":""})", false,
       "unknown status"},
      {"set_status", R"({"fingerprints":["0123456789abcdeg"],"status":"new","note":""})", false,
       "invalid fingerprint"},
      {"set_status",
       R"({"fingerprints":[)" + fp + R"(,"0123456789abcde"],"status":"new","note":""})", false,
       "invalid fingerprint"},
      {"set_status", R"({"fingerprints":[)" + repeat(fp, 10001) + R"(],"status":"new","note":""})",
       false, "invalid fingerprint"},
      {"set_status", R"({"fingerprints":[)" + repeat(fp, 10000) + R"(],"status":"new","note":""})",
       true, "10000"},
      {"set_status", R"({"fingerprints":[],"status":"new","note":""})", true, "0"},
      {"set_status",
       R"({"fingerprints":[)" + fp + R"(,"0123456789ABCDEF",)" + fp +
           R"(],"status":"Accepted-Risk","note":"n","extra":1})",
       true, "3"},
      // Exceptions.
      {"add_exception", R"({"kind":"Rule","value":"x","reason":""})", false, "invalid exception"},
      {"add_exception", R"({"kind":"rule","value":"AWS-key","reason":""})", false,
       "invalid exception"},
      {"add_exception", R"({"kind":"rule","value":"aws_key","reason":""})", false,
       "invalid exception"},
      {"add_exception", R"({"kind":"rule","value":")" + std::string(65, 'a') + R"(","reason":""})",
       false, "invalid exception"},
      {"add_exception", R"({"kind":"path","value":"  \u3000 ","reason":""})", false,
       "invalid exception"},
      {"add_exception",
       R"({"kind":"path","value":")" + std::string(1025, 'p') + R"(","reason":""})", false,
       "invalid exception"},
      {"add_exception", R"({"kind":"fingerprint","value":"0123456789abcde","reason":""})", false,
       "invalid exception"},
      {"add_exception", R"({"kind":"rule","value":"","reason":""})", true, "1"},
      {"add_exception",
       R"({"kind":"rule","value":")" + std::string(64, 'a') + R"(","reason":"","expiresAt":null})",
       true, "2"},
      {"add_exception",
       R"({"kind":"path","value":")" + std::string(1024, 'p') + R"(","reason":""})", true, "3"},
      {"add_exception",
       R"({"kind":"fingerprint","value":"0123456789ABCDEF","reason":"x","expiresAt":"2026-12-31"})",
       true, "4"},
      {"remove_exception", R"({"id":4})", true, "true"},
      {"remove_exception", R"({"id":4})", true, "false"},
      {"remove_exception", R"({"id":-9223372036854775808})", true, "false"},
      // Names outside the table.
      {"Snapshot", "{}", false, "Command Snapshot not found"},
      {"snapshot ", "{}", false, "Command snapshot  not found"},
  };
  // Each reply is checked for both ok and body. The failure message shows the name and at most 120
  // bytes of the arguments, so the 10001-entry payloads do not flood the log.
  for (const Case& c : cases) {
    const Reply reply = call(c.name, c.args);
    EXPECT_EQ(reply.ok, c.ok) << c.name << " " << c.args.substr(0, 120);
    EXPECT_EQ(reply.body, c.body) << c.name << " " << c.args.substr(0, 120);
  }
}

// A value that an error text repeats is cut to its first 200 bytes, at a character boundary:
// megabytes sent are never sent back.
TEST_F(CommandsFrameTest, ErrorsRepeatAtMostTheStartOfAValue) {
  // 1 << 20 is 1048576 bytes, far past the 200-byte cut. The reply must end after 200 'm' plus
  // "…".
  const std::string huge(1 << 20, 'm');
  // Exactly 200 bytes, so it is repeated whole with no "…". One byte more, as in the third case,
  // cuts it back to edge and adds "…".
  const std::string edge(200, 'e');
  // "é" takes bytes 199 and 200: cutting at 200 bytes would split it.
  const std::string split = std::string(199, 's') + "\u00e9" + "tail";
  struct Case {
    std::string name;
    std::string args;
    std::string body;
  };
  // For split the cut cannot stop inside the two-byte "é", so it falls back to 199 bytes: only the
  // 's' run is repeated, then "…".
  const std::vector<Case> cases = {
      {"start_scan", R"({"options":{"mode":")" + huge + R"("}})",
       "unknown scan mode '" + std::string(200, 'm') + "…'"},
      {"start_scan", R"({"options":{"mode":")" + edge + R"("}})",
       "unknown scan mode '" + edge + "'"},
      {"start_scan", R"({"options":{"mode":")" + edge + R"(x"}})",
       "unknown scan mode '" + edge + "…'"},
      {"start_scan", R"({"options":{"mode":")" + split + R"("}})",
       "unknown scan mode '" + std::string(199, 's') + "…'"},
      {"remove_exception", R"({"id":")" + huge + R"("})",
       "invalid args `id` for command `remove_exception`: invalid type: string \"" +
           std::string(200, 'm') + "…\", expected i64"},
  };
  for (const Case& c : cases) {
    const Reply reply = call(c.name, c.args);
    EXPECT_FALSE(reply.ok) << c.name;
    // Checked as an ASSERT and before the exact comparison. A body of a megabyte ends the case
    // here instead of being printed whole by EXPECT_EQ.
    ASSERT_LT(reply.body.size(), 400u) << c.name << " " << reply.body.substr(0, 120);
    EXPECT_EQ(reply.body, c.body) << c.name << " " << c.args.substr(0, 120);
  }
}

// Six path exceptions with different expiresAt values are added, then one rule exception. The
// reply of "exceptions" lists them in insertion order with ids from 1. The path value keeps its
// surrounding spaces. The two expiry forms in the first cases are stored as sent, and the other
// texts and null are stored as null.
TEST_F(CommandsFrameTest, ExceptionsAreListedAsStoredWithTheirExpiry) {
  struct Case {
    std::string expires_at;  // JSON
    std::string stored;      // JSON
  };
  const std::vector<Case> cases = {
      {"\"2026-12-31\"", "\"2026-12-31\""},
      {"\"2026-12-31T10:00:00Z\"", "\"2026-12-31T10:00:00Z\""},
      {"\"31-12-2026\"", "null"},
      {"\"soon\"", "null"},
      {"\"\"", "null"},
      {"null", "null"},
  };
  // Each add must succeed: an expiry in an unknown form is stored as null, not refused.
  for (const Case& c : cases) {
    ASSERT_TRUE(
        call("add_exception", R"({"kind":"path","value":" secrets ","reason":"why","expiresAt":)" +
                                  c.expires_at + "}")
            .ok);
  }
  // A seventh row of another kind, which is why seven rows are expected below.
  ASSERT_TRUE(
      call("add_exception", R"({"kind":"rule","value":"aws-access-key-id","reason":""})").ok);
  const Reply listed = call("exceptions", "{}");
  ASSERT_TRUE(listed.ok) << listed.body;
  // Parsed as ordered_json so the reply's own key order survives for the check at the end.
  const auto rows = nlohmann::ordered_json::parse(listed.body);
  ASSERT_EQ(rows.size(), cases.size() + 1);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // A fresh store numbers from 1, so row i has id i + 1.
    EXPECT_EQ(rows[i]["id"], i + 1);
    EXPECT_EQ(rows[i]["value"], " secrets ");
    EXPECT_EQ(rows[i]["expires_at"].dump(), cases[i].stored) << cases[i].expires_at;
  }
  std::vector<std::string> keys;
  // Keys of the first row in the order the reply wrote them.
  for (auto it = rows[0].begin(); it != rows[0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "kind", "value", "reason", "expires_at",
                                            "created_at"}));
}

}  // namespace
}  // namespace qvn::app
