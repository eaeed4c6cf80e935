/*
 * Checks that area names, Codex records and Claude records each map to an Origin, and that
 * RecordFields keeps a record's short leaf values by dotted path. Each record goes from JSON text
 * through parse_json_leaves into a JsonLeafList, and RecordFields::build then takes both the text
 * and that list, so the classifiers read named fields instead of raw JSON. Each table pairs an
 * input with its expected origin and prints the input on failure.
 */
#include "read/origin.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qvn {
namespace {

// Parses a record and builds its fields. build is given the record text as well as the leaves.
RecordFields fields_of(const std::string& record) {
  JsonLeafList leaves;
  // EXPECT rather than ASSERT because gtest's ASSERT only works in void functions; a failed parse
  // is still reported, and the fields built from whatever leaves came back are returned.
  EXPECT_TRUE(parse_json_leaves(record, leaves)) << record;
  RecordFields fields;
  fields.build(record, leaves);
  return fields;
}

// The rows expect exact, case-sensitive matching: "Claude.plans" and the empty name both fall to
// unknown, as does any name not listed.
TEST(AreaOrigin, Table) {
  const struct {
    const char* area;
    Origin origin;
  } cases[] = {
      {"claude.paste-cache", Origin::user_input},
      {"claude.plans", Origin::assistant_output},
      {"claude.tasks", Origin::assistant_output},
      {"claude.todos", Origin::assistant_output},
      {"claude.projects", Origin::tool_result},
      {"claude.shell", Origin::system},
      {"claude.settings", Origin::system},
      {"claude.backups", Origin::system},
      {"claude.session-env", Origin::system},
      {"codex.config", Origin::system},
      {"claude.file-history", Origin::file_snapshot},
      {"claude.history", Origin::unknown},
      {"claude.debug", Origin::unknown},
      {"codex.sessions", Origin::unknown},
      {"codex.archived", Origin::unknown},
      {"codex.history", Origin::unknown},
      {"codex.logs", Origin::unknown},
      {"codex.sqlite", Origin::unknown},
      {"custom", Origin::unknown},
      {"", Origin::unknown},
      {"Claude.plans", Origin::unknown},
  };
  // Each failure names its area.
  for (const auto& c : cases) EXPECT_EQ(area_origin(c.area), c.origin) << c.area;
}

// The rows expect the top-level type to decide first: turn_context is system even when its payload
// type reads user_message, and records with another type or none are unknown. Within event_msg and
// response_item the payload type decides, so "begin_and_end" is expected as tool_result and a bare
// "_output" as tool_result. A response_item message is then split by role, with a missing or
// developer role giving system.
TEST(CodexRecordOrigin, Table) {
  const struct {
    const char* record;
    Origin origin;
  } cases[] = {
      {R"({"type":"session_meta","payload":{"id":"s"}})", Origin::system},
      {R"({"type":"turn_context","payload":{"type":"user_message"}})", Origin::system},
      {R"({"type":"compacted","payload":{"message":"m"}})", Origin::assistant_output},
      {R"({"type":"event_msg","payload":{"type":"user_message"}})", Origin::user_input},
      {R"({"type":"event_msg","payload":{"type":"agent_message"}})", Origin::assistant_output},
      {R"({"type":"event_msg","payload":{"type":"agent_reasoning"}})", Origin::assistant_output},
      {R"({"type":"event_msg","payload":{"type":"agent_reasoning_raw_content"}})",
       Origin::assistant_output},
      {R"({"type":"event_msg","payload":{"type":"exec_command_end"}})", Origin::tool_result},
      {R"({"type":"event_msg","payload":{"type":"exec_command_output_delta"}})",
       Origin::tool_result},
      {R"({"type":"event_msg","payload":{"type":"mcp_tool_call_result"}})", Origin::tool_result},
      {R"({"type":"event_msg","payload":{"type":"exec_command_begin"}})", Origin::tool_call},
      {R"({"type":"event_msg","payload":{"type":"exec_approval_request"}})", Origin::tool_call},
      {R"({"type":"event_msg","payload":{"type":"begin_and_end"}})", Origin::tool_result},
      {R"({"type":"event_msg","payload":{"type":"token_count"}})", Origin::system},
      {R"({"type":"event_msg","payload":{"type":""}})", Origin::system},
      {R"({"type":"event_msg","payload":{}})", Origin::system},
      {R"({"type":"response_item","payload":{"type":"message","role":"user"}})",
       Origin::user_input},
      {R"({"type":"response_item","payload":{"type":"message","role":"assistant"}})",
       Origin::assistant_output},
      {R"({"type":"response_item","payload":{"type":"message","role":"developer"}})",
       Origin::system},
      {R"({"type":"response_item","payload":{"type":"message"}})", Origin::system},
      {R"({"type":"response_item","payload":{"type":"reasoning"}})", Origin::assistant_output},
      {R"({"type":"response_item","payload":{"type":"agent_message"}})", Origin::assistant_output},
      {R"({"type":"response_item","payload":{"type":"function_call_output"}})",
       Origin::tool_result},
      {R"({"type":"response_item","payload":{"type":"_output"}})", Origin::tool_result},
      {R"({"type":"response_item","payload":{"type":"function_call"}})", Origin::tool_call},
      {R"({"type":"response_item","payload":{"type":"local_shell_call"}})", Origin::tool_call},
      {R"({"type":"response_item","payload":{"type":"web_search"}})", Origin::unknown},
      {R"({"type":"response_item","payload":{"type":"Message","role":"user"}})", Origin::unknown},
      {R"({"type":"something_else","payload":{"type":"user_message"}})", Origin::unknown},
      {R"({"payload":{"type":"user_message"}})", Origin::unknown},
      {R"({"record_type":"event_msg"})", Origin::unknown},
  };
  // Every row gets a freshly parsed RecordFields, so no fields carry over between rows.
  for (const auto& c : cases) {
    EXPECT_EQ(codex_record_origin(fields_of(c.record)), c.origin) << c.record;
  }
}

// The origin depends on which value is asked about, not only on the record. A path inside
// message.content[N] is judged by item N's own type, falling back to the record type when that
// item has none. Any toolUseResult path is a tool result. Other paths use the record type, though
// some paths of user and queue-operation records, such as slug, a top-level contents or operation,
// are expected as system.
TEST(ClaudeRecordOrigin, Table) {
  const struct {
    const char* record;
    const char* path;
    Origin origin;
  } cases[] = {
      // Content items by their own type.
      {R"({"type":"user","message":{"content":[{"type":"text","text":"t"}]}})",
       "message.content[0].text", Origin::user_input},
      {R"({"type":"assistant","message":{"content":[{"type":"text","text":"t"}]}})",
       "message.content[0].text", Origin::assistant_output},
      {R"({"type":"summary","message":{"content":[{"type":"text","text":"t"}]}})",
       "message.content[0].text", Origin::unknown},
      {R"({"type":"user","message":{"content":[{"text":"t"}]}})", "message.content[0].text",
       Origin::user_input},
      {R"({"type":"assistant","message":{"content":[{"type":"tool_use","input":{"c":"x"}}]}})",
       "message.content[0].input.c", Origin::tool_call},
      {R"({"type":"assistant","message":{"content":[{"type":"server_tool_use"}]}})",
       "message.content[0].input", Origin::tool_call},
      {R"({"type":"assistant","message":{"content":[{"type":"thinking"}]}})",
       "message.content[0].thinking", Origin::assistant_output},
      {R"({"type":"assistant","message":{"content":[{"type":"redacted_thinking"}]}})",
       "message.content[0].data", Origin::assistant_output},
      {R"({"type":"user","message":{"content":[{"type":"tool_result","content":"o"}]}})",
       "message.content[0].content", Origin::tool_result},
      {R"({"type":"user","message":{"content":[{"type":"web_search_tool_result"}]}})",
       "message.content[0].content[1].text", Origin::tool_result},
      {R"({"type":"user","message":{"content":[{"type":"image"}]}})",
       "message.content[0].source.data", Origin::unknown},
      // The item is the one the path names, not the first one.
      {R"({"type":"user","message":{"content":[{"type":"text"},{"type":"tool_result"}]}})",
       "message.content[1].content", Origin::tool_result},
      // Tool results hold whatever the record type.
      {R"({"type":"assistant","toolUseResult":{"stdout":"o"}})", "toolUseResult.stdout",
       Origin::tool_result},
      {R"({"type":"summary","toolUseResult":"o"})", "toolUseResult", Origin::tool_result},
      // By record type when no content item is named.
      {R"({"type":"user","message":{"content":"typed"}})", "message.content", Origin::user_input},
      {R"({"type":"user","message":{"content":"typed"}})", "message.contents", Origin::user_input},
      {R"({"type":"user","content":"c"})", "content", Origin::user_input},
      {R"({"type":"user","attachment":{"text":"a"}})", "attachment.text", Origin::user_input},
      {R"({"type":"user","gitBranch":"b","slug":"s"})", "slug", Origin::system},
      {R"({"type":"user","contents":"c"})", "contents", Origin::system},
      {R"({"type":"attachment","attachment":{"content":"a"}})", "attachment.content",
       Origin::user_input},
      {R"({"type":"queue-operation","content":"q"})", "content", Origin::user_input},
      {R"({"type":"queue-operation","operation":"q"})", "operation", Origin::system},
      {R"({"type":"system","content":"s"})", "content", Origin::system},
      {R"({"type":"summary","summary":"s"})", "summary", Origin::assistant_output},
      {R"({"type":"ai-title","title":"s"})", "title", Origin::assistant_output},
      {R"({"type":"assistant","message":{"model":"m"}})", "message.model",
       Origin::assistant_output},
      {R"({"type":"progress","data":"d"})", "data", Origin::unknown},
      {R"({"data":"d"})", "data", Origin::unknown},
      // "message.content" followed by an unclosed bracket falls back to the record type.
      {R"({"type":"assistant"})", "message.content[0", Origin::assistant_output},
  };
  // The path comes first, then the fields of the record that holds it.
  for (const auto& c : cases) {
    EXPECT_EQ(claude_record_origin(c.path, fields_of(c.record)), c.origin)
        << c.record << " at " << c.path;
  }
}

// Depth counts path segments: a.b.c.d.e has five and is held, a.b.c.d.f.g has six and is not.
// Strings may be up to 200 bytes.
TEST(RecordFields, ShortValuesUpToDepthFive) {
  // One byte over the 200 that the "edge" value shows is still held.
  const std::string long_text(201, 'x');
  const std::string record = R"({"a":{"b":{"c":{"d":{"e":"five","f":{"g":"six"}}}}},)"
                             R"("n":12.5e1,"t":true,"f":false,"z":null,"esc":"a\u00e9\n",)"
                             R"("dup":"first","dup":"second","long":")" +
                             long_text + R"(","edge":")" + std::string(200, 'y') + R"("})";
  const RecordFields fields = fields_of(record);
  EXPECT_EQ(fields.value("a.b.c.d.e"), "five");
  EXPECT_FALSE(fields.contains("a.b.c.d.f.g"));
  // Numbers keep their source spelling and are not normalized, so 12.5e1 stays "12.5e1" rather
  // than becoming 125.
  EXPECT_EQ(fields.value("n"), "12.5e1");
  EXPECT_EQ(fields.value("t"), "true");
  EXPECT_EQ(fields.value("f"), "false");
  // A null leaves no field at all, not an empty one.
  EXPECT_FALSE(fields.contains("z"));
  EXPECT_EQ(fields.value("esc"), "a\xC3\xA9\n");
  // With a repeated key the later value replaces the earlier one.
  EXPECT_EQ(fields.value("dup"), "second");
  // An over-long string is dropped whole rather than cut to 200 bytes.
  EXPECT_FALSE(fields.contains("long"));
  EXPECT_EQ(fields.value("edge").size(), 200u);
  // An absent path reads as an empty value instead of failing.
  EXPECT_EQ(fields.value("missing"), "");
}

// Past kMaxRecordFields paths new ones are left out, yet a path already held still takes its
// later value; paths over kMaxRecordFieldPathBytes are never held.
TEST(RecordFields, BoundedByPathCountAndLength) {
  // "type" takes the first slot, so k0 through k(kMaxRecordFields-2) fill the remaining
  // kMaxRecordFields-1 slots and every later kN is refused. The extra 10 keys make sure the limit
  // is actually reached.
  std::string record = R"({"type":"first",)";
  for (std::size_t i = 0; i < kMaxRecordFields + 10; ++i) {
    record += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  }
  const std::string long_key(kMaxRecordFieldPathBytes + 1, 'p');
  // These come after the limit is reached. type and k5 are already held, so they take the new
  // values, while long_key is one byte over kMaxRecordFieldPathBytes.
  record += R"("type":"last","k5":"five",")" + long_key + R"(":"x"})";
  RecordFields fields = fields_of(record);
  EXPECT_EQ(fields.value("type"), "last");
  EXPECT_EQ(fields.value("k5"), "five");
  // An unrepeated early key keeps its first value, an integer kept as text.
  EXPECT_EQ(fields.value("k0"), "0");
  const std::string last_held = "k" + std::to_string(kMaxRecordFields - 2);
  EXPECT_EQ(fields.value(last_held), std::to_string(kMaxRecordFields - 2));
  // The first key past the limit is left out.
  EXPECT_FALSE(fields.contains("k" + std::to_string(kMaxRecordFields - 1)));
  EXPECT_FALSE(fields.contains(long_key));
  EXPECT_FALSE(fields.empty());

  // Reused for a smaller record: nothing of the first one remains.
  JsonLeafList leaves;
  // A much smaller record, so any stale entry from the large one would show up as a leftover path
  // such as k5.
  const std::string small = R"({"type":"again","n":1})";
  ASSERT_TRUE(parse_json_leaves(small, leaves));
  // build on a used RecordFields replaces everything it held before, not only the paths the new
  // record names.
  fields.build(small, leaves);
  EXPECT_EQ(fields.value("type"), "again");
  EXPECT_FALSE(fields.contains("k5"));
  // clear leaves the object empty, so it can be reused like a new one.
  fields.clear();
  EXPECT_TRUE(fields.empty());
  EXPECT_FALSE(fields.contains("type"));
}

}  // namespace
}  // namespace qvn
