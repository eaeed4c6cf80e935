#include "bridge_protocol.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvn::shell {
namespace {

using nlohmann::json;

TEST(BridgeProtocol, PageCalls) {
  const struct {
    const char* text;
    const char* cmd;   // null: refused
    const char* args;  // the arguments passed on, or the error
  } cases[] = {
      {R"({"cmd":"snapshot","args":{}})", "snapshot", "{}"},
      {R"({"cmd":"snapshot"})", "snapshot", "{}"},
      {R"({"cmd":"snapshot","args":null})", "snapshot", "{}"},
      {R"({"args":{"id":"é"},"cmd":"finding_detail"})", "finding_detail", R"({"id":"é"})"},
      {R"({"cmd":"x","args":[1]})", nullptr,
       "malformed call: the arguments of x are not an object"},
      {R"({"cmd":7})", nullptr, "malformed call: no cmd"},
      {R"(["snapshot"])", nullptr, "malformed call"},
      {R"({"cmd":"snapshot")", nullptr, "malformed call"},
      {"", nullptr, "malformed call"},
  };
  for (const auto& c : cases) {
    Result<PageCall> r = parse_page_call(c.text);
    ASSERT_EQ(r.ok(), c.cmd != nullptr) << c.text;
    if (r.ok()) {
      EXPECT_EQ(r->cmd, c.cmd);
      EXPECT_EQ(json::parse(r->args_json), json::parse(c.args)) << c.text;
    } else {
      EXPECT_EQ(r.error(), c.args) << c.text;
    }
  }
}

// Reading a call prints its arguments, which recurses once a level: a call nesting far deeper
// than any the page sends is refused first, whether the depth is in the arguments or around
// them; brackets inside texts are not nesting.
TEST(BridgeProtocol, DeepCallsAreRefused) {
  const auto nested = [](std::size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
  };
  const std::string deep = "malformed call: nesting deeper than 64 levels";
  const struct {
    std::string text;
    std::string error;  // empty: accepted
  } cases[] = {
      {R"({"cmd":"x","args":{"a":)" + nested(100000) + "}}", deep},
      {R"({"cmd":"x","args":{"a":)" + nested(62) + "}}", ""},
      {R"({"cmd":"x","args":{"a":)" + nested(63) + "}}", deep},
      {R"({"cmd":"x","args":{},"id":)" + nested(100000) + "}", deep},
      {R"({"cmd":"x","args":{"a":")" + std::string(100000, '[') + R"("}})", ""},
      {R"({"cmd":"x","args":{"a":"\"",")" + std::string(100000, '{') + R"(":1}})", ""},
      {std::string(100000, '['), deep},
  };
  for (const auto& c : cases) {
    Result<PageCall> r = parse_page_call(c.text);
    EXPECT_EQ(r.ok(), c.error.empty()) << c.text.substr(0, 80);
    if (r.ok()) {
      EXPECT_EQ(json::parse(r->args_json), json::parse(c.text)["args"]) << c.text.substr(0, 80);
    } else {
      EXPECT_EQ(r.error(), c.error) << c.text.substr(0, 80);
    }
  }
}

TEST(BridgeProtocol, Routes) {
  const struct {
    const char* cmd;
    CallRoute route;
  } cases[] = {
      {"snapshot", CallRoute::kProgram},
      {"no_such_command", CallRoute::kProgram},  // the dispatcher answers "not found"
      {"", CallRoute::kProgram},
      {"plugin:dialog|open", CallRoute::kDialogOpen},
      {"plugin:dialog|save", CallRoute::kDialogSave},
      {"plugin:dialog|message", CallRoute::kRefused},
      {"plugin:dialog|open ", CallRoute::kRefused},
      {"plugin:event|emit", CallRoute::kRefused},
      {"plugin:window|close", CallRoute::kRefused},
      {"plugin:notification|notify", CallRoute::kRefused},
  };
  for (const auto& c : cases) EXPECT_EQ(route_call(c.cmd), c.route) << c.cmd;
  EXPECT_EQ(not_found_text("Scan_running"), "Command Scan_running not found");
  EXPECT_EQ(not_allowed_text("plugin:window|close"), "Command plugin:window|close not allowed");
  // A name of megabytes is repeated by its first 200 bytes only.
  EXPECT_EQ(not_found_text(std::string(1 << 20, 'x')),
            "Command " + std::string(200, 'x') + "… not found");
  EXPECT_EQ(not_allowed_text("plugin:" + std::string(1 << 20, 'x')),
            "Command plugin:" + std::string(193, 'x') + "… not allowed");
}

// The envelope is JSON whatever the reply holds, and an error text survives unchanged.
TEST(BridgeProtocol, ReplyEnvelopes) {
  struct Case {
    app::Reply reply;
    json want;
  };
  // A vector rather than an array: GCC 12 at -O3 reads the array's inlined string destructors
  // as uses of uninitialised members.
  const std::vector<Case> cases = {
      {{true, "null"}, {{"ok", true}, {"value", nullptr}}},
      {{true, ""}, {{"ok", true}, {"value", nullptr}}},
      {{true, R"({"findings":[{"id":"a"}]})"},
       {{"ok", true}, {"value", {{"findings", {{{"id", "a"}}}}}}}},
      {{true, "\"x\\u0000y\""}, {{"ok", true}, {"value", std::string("x\0y", 3)}}},
      {{false, "a scan is already running"},
       {{"ok", false}, {"error", "a scan is already running"}}},
      {{false, "quote \" backslash \\ line\nend </script>"},
       {{"ok", false}, {"error", "quote \" backslash \\ line\nend </script>"}}},
      {{false, "bad byte \xff here"}, {{"ok", false}, {"error", "bad byte \xEF\xBF\xBD here"}}},
  };
  for (const auto& c : cases) {
    const std::string text = reply_envelope(c.reply);
    EXPECT_EQ(json::parse(text), c.want) << text;
  }
}

TEST(BridgeProtocol, EventBatches) {
  const std::vector<std::string> entries = {
      event_entry_json("scan://progress", R"({"files_done":1})"),
      event_entry_json("scan://error", R"("disk \"full\"")"),
      event_entry_json("monitor://scan", ""),
  };
  EXPECT_EQ(json::parse(event_batch_json(entries)),
            json::parse(R"([["scan://progress",{"files_done":1}],["scan://error","disk \"full\""],)"
                        R"(["monitor://scan",null]])"));
  EXPECT_EQ(event_batch_json({}), "[]");
}

// Parts never cut a UTF-8 sequence, stay within the size and give back the whole text.
TEST(BridgeProtocol, LargeReplyParts) {
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  const struct {
    std::string text;
    std::size_t part;
    std::vector<std::size_t> starts;
  } cases[] = {
      {"abcdefgh", 8, {0}},
      {"abcdefghi", 8, {0, 8}},
      {"ab" + euro + "cd", 3, {0, 2, 5}},  // the euro sign moves whole into part two
      {euro + euro + euro, 4, {0, 3, 6}},
      {"a\xF0\x9F\x94\x91"
       "b",
       2,
       {0, 1, 5}},  // a four-byte key emoji
      {std::string(10, 'x'), 3, {0, 3, 6, 9}},
  };
  for (const auto& c : cases) {
    const std::vector<std::size_t> starts = split_large_reply(c.text, c.part);
    EXPECT_EQ(starts, c.starts) << c.text;
    std::string joined;
    for (std::size_t i = 0; i < starts.size(); ++i) {
      const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : c.text.size();
      joined += c.text.substr(starts[i], end - starts[i]);
    }
    EXPECT_EQ(joined, c.text);
  }
  EXPECT_EQ(json::parse(large_reply_marker(7, 3)), json::parse(R"({"ok":true,"id":7,"parts":3})"));

  Result<PageCall> pull = parse_page_call(R"({"part":7,"index":2})");
  ASSERT_TRUE(pull.ok());
  EXPECT_TRUE(pull->pull);
  EXPECT_EQ(pull->part, 7u);
  EXPECT_EQ(pull->index, 2u);
  EXPECT_FALSE(parse_page_call(R"({"part":-1,"index":0})").ok());
  EXPECT_FALSE(parse_page_call(R"({"part":"7","index":0})").ok());
}

// Values of `n` bytes in parts of 10: held within a cap of 50, each part given once, a reply
// released after its last part, all of them when the page goes away.
TEST(BridgeProtocol, HeldRepliesStayWithinTheirCap) {
  HeldReplies held(50, 10);
  const auto envelope = [](std::size_t n, char c) { return std::string(n, c); };
  const auto id_of = [](const std::string& marker) {
    const json value = json::parse(marker);
    EXPECT_TRUE(value.contains("id")) << marker;
    return value.value("id", std::uint64_t{0});
  };
  const auto pull = [&](std::uint64_t id, std::uint64_t index) {
    std::optional<std::string> part;
    const bool sent = held.pull(id, index, [&](std::string_view text) { part.emplace(text); });
    EXPECT_EQ(sent, part.has_value());
    return part;
  };

  // One part: answered whole, in its envelope.
  EXPECT_EQ(held.admit(envelope(10, 's')), reply_envelope(app::Reply{true, envelope(10, 's')}));
  EXPECT_EQ(held.held_bytes(), 0u);
  const std::uint64_t first = id_of(held.admit(envelope(30, 'a')));
  EXPECT_EQ(held.held_bytes(), 30u);
  // 30 + 21 would pass 50: refused with a text the page shows, and nothing more is held.
  const json refused = json::parse(held.admit(envelope(21, 'b')));
  EXPECT_EQ(refused.value("ok", true), false);
  EXPECT_NE(refused.value("error", "").find("cannot be held now"), std::string::npos);
  EXPECT_EQ(held.held_bytes(), 30u);

  // Each part is given once, in any order; the reply goes with its last part, and then the
  // same reply fits.
  EXPECT_EQ(pull(first, 2), envelope(10, 'a'));
  EXPECT_EQ(pull(first, 2), std::nullopt);
  EXPECT_EQ(pull(first, 0), envelope(10, 'a'));
  EXPECT_EQ(held.held_bytes(), 30u);
  EXPECT_EQ(pull(first, 1), envelope(10, 'a'));
  EXPECT_EQ(held.held_bytes(), 0u);
  EXPECT_EQ(pull(first, 1), std::nullopt);
  const std::uint64_t second = id_of(held.admit(envelope(21, 'b')));
  EXPECT_EQ(held.held_bytes(), 21u);
  EXPECT_EQ(pull(second, 2), envelope(1, 'b'));
  EXPECT_EQ(pull(second, 3), std::nullopt);
  EXPECT_EQ(pull(99, 0), std::nullopt);

  // A page that navigates drops everything; a reply larger than the cap is held when alone.
  held.clear();
  EXPECT_EQ(held.held_bytes(), 0u);
  EXPECT_EQ(pull(second, 0), std::nullopt);
  const std::uint64_t big = id_of(held.admit(envelope(80, 'c')));
  std::string joined;
  for (std::uint64_t i = 0; i < 8; ++i) joined += pull(big, i).value_or("?");
  EXPECT_EQ(joined, envelope(80, 'c'));
  EXPECT_EQ(held.held_bytes(), 0u);
  EXPECT_EQ(pull(big, 7), std::nullopt);  // forgotten after its last part

  const std::size_t cap = held_replies_cap();
  EXPECT_GT(cap, std::size_t{16} << 20);
  EXPECT_LE(cap, std::size_t{512} << 20);
}

TEST(BridgeProtocol, DialogOptions) {
  Result<DialogRequest> save = parse_dialog_request(
      R"({"options":{"defaultPath":"/tmp/report.csv","filters":[{"name":"CSV","extensions":["csv"]}]}})",
      true);
  ASSERT_TRUE(save.ok());
  EXPECT_TRUE(save->save);
  EXPECT_EQ(save->default_path, "/tmp/report.csv");
  ASSERT_EQ(save->filters.size(), 1u);
  EXPECT_EQ(save->filters[0].name, "CSV");
  EXPECT_EQ(save->filters[0].extensions, std::vector<std::string>{"csv"});

  Result<DialogRequest> folder =
      parse_dialog_request(R"({"options":{"multiple":false,"directory":true}})", false);
  ASSERT_TRUE(folder.ok());
  EXPECT_TRUE(folder->directory);
  EXPECT_FALSE(folder->multiple);
  EXPECT_TRUE(parse_dialog_request("{}", false).ok());

  const struct {
    const char* args;
    const char* error;
  } bad[] = {
      {R"({"options":[]})", "plugin:dialog|open: option options has the wrong type"},
      {R"({"options":{"directory":"yes"}})",
       "plugin:dialog|open: option directory has the wrong type"},
      {R"({"options":{"filters":[{"name":"X"}]}})",
       "plugin:dialog|open: option filters has the wrong type"},
      {R"({"options":{"filters":[{"name":"X","extensions":[1]}]}})",
       "plugin:dialog|open: option filters has the wrong type"},
      {R"({"options":{"defaultPath":3}})",
       "plugin:dialog|open: option defaultPath has the wrong type"},
  };
  for (const auto& b : bad) {
    Result<DialogRequest> r = parse_dialog_request(b.args, false);
    ASSERT_FALSE(r.ok()) << b.args;
    EXPECT_EQ(r.error(), b.error);
  }

  DialogRequest one;
  DialogRequest many;
  many.multiple = true;
  EXPECT_EQ(dialog_reply_json(one, {}), "null");
  EXPECT_EQ(dialog_reply_json(many, {}), "null");
  EXPECT_EQ(json::parse(dialog_reply_json(one, {"/home/u/a b.jsonl"})), "/home/u/a b.jsonl");
  EXPECT_EQ(json::parse(dialog_reply_json(many, {"/a", "/b\xff"})),
            json::parse(R"(["/a","/b\ufffd"])"));
}

}  // namespace
}  // namespace qvn::shell
