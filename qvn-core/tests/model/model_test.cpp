/*
 * Pins the JSON forms of the model records. It covers the exact compact text of findings, issues,
 * summaries, rule info, triage status and scan runs, the pretty layout, and the reader's
 * acceptance rules and error messages. Two builders give a finding with only required members set
 * and one with every optional member set, and edited derives malformed variants by splicing one
 * substring of the minimal text. Round trips compare the reread value with the builder's value, so
 * a writer change and a reader change must move together. Further tests check the direct finding
 * writer against the tree dump, the threaded list writer, and enumeration names and derived
 * values.
 */
#include "qvn/model.hpp"
#include "qvn/scan_types.hpp"

#include <gtest/gtest.h>

#include "base/worker_pool.hpp"
#include "model/finding_text.hpp"
#include "model/model_json.hpp"

#include <string>

namespace qvn {
namespace {

// Every optional member is left unset here, so writing this finding must give exactly
// kMinimalJson; changing a value here means editing that text too.
Finding minimal_finding() {
  Finding f;
  f.id = "0123456789abcdef0123";
  f.rule_id = "generic-password";
  f.rule_name = "Password assignment";
  f.category = "passwords";
  f.severity = Severity::high;
  f.confidence = 70;
  f.confidence_level = ConfidenceLevel::high;
  f.fingerprint = "00112233445566ff";
  f.masked = "hu**********42";
  f.secret_len = 14;
  f.agent = AgentKind::claude_code;
  f.area = "projects";
  f.location = {"/home/u/.claude/projects/p/s.jsonl", 3, 17, 512, std::nullopt, false};
  f.origin = Origin::user_input;
  f.exposure = ExposureKind::possibly_submitted_to_ai;
  f.privacy = false;
  f.remediation = "password";
  // A zero score with no factors is still written in full, ending in an empty factors array.
  f.risk = {0, Severity::high, {}};
  return f;
}

// The key order here is the writer's fixed order and is compared byte for byte. The raw-string
// pieces join with no separator, so every comma sits inside a piece.
const char* const kMinimalJson =
    R"({"id":"0123456789abcdef0123","rule_id":"generic-password","rule_name":"Password assignment",)"
    R"("category":"passwords","severity":"high","confidence":70,"confidence_level":"high",)"
    R"("fingerprint":"00112233445566ff","masked":"hu**********42","secret_len":14,)"
    R"("agent":"claude_code","area":"projects","location":{"path":"/home/u/.claude/projects/p/s.jsonl",)"
    R"("line":3,"column":17,"byte_offset":512},"origin":"user_input",)"
    R"("exposure":"possibly_submitted_to_ai","privacy":false,"remediation":"password",)"
    R"("risk":{"score":0,"level":"high","factors":[]}})";

// Sets every optional member; the negative factor delta exercises signed output.
Finding full_finding() {
  Finding f = minimal_finding();
  f.location.json_path = "message.content[0].text";
  f.location.compressed = true;
  f.session_id = "sess-1";
  f.project = "/work/app";
  f.timestamp = "2025-06-01T08:30:00Z";
  f.risk = {63, Severity::high, {{"High severity", 60}, {"Seen once", -2}}};
  f.notes = {"entropy low"};
  return f;
}

// Unset optional keys are absent rather than null, and reading the text back restores an equal
// value.
TEST(FindingJson, MinimalFormLeavesOptionalKeysOut) {
  EXPECT_EQ(serialize_finding(minimal_finding()), kMinimalJson);
  auto back = deserialize_finding(kMinimalJson);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, minimal_finding());
}

TEST(FindingJson, FullFormRoundTrips) {
  const std::string text = serialize_finding(full_finding());
  // Optional location keys follow byte_offset, and session_id, project and timestamp sit between
  // exposure and privacy, so these substring checks pin positions, not just presence.
  EXPECT_NE(
      text.find(R"("byte_offset":512,"json_path":"message.content[0].text","compressed":true})"),
      std::string::npos);
  EXPECT_NE(
      text.find(
          R"("exposure":"possibly_submitted_to_ai","session_id":"sess-1","project":"/work/app","timestamp":"2025-06-01T08:30:00Z","privacy":false)"),
      std::string::npos);
  EXPECT_NE(
      text.find(
          R"("factors":[{"label":"High severity","delta":60},{"label":"Seen once","delta":-2}]},"notes":["entropy low"]})"),
      std::string::npos);
  auto back = deserialize_finding(text);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, full_finding());
  // The reply form is the same object inside an array under its key.
  EXPECT_EQ(serialize_finding_ui("findings", {full_finding()}), "\"findings\":[" + text + "]");
}

TEST(FindingJson, PrettyFormHasSameKeysLaidOutOnLines) {
  Finding f = minimal_finding();
  f.risk.factors = {{"Base", 5}};
  const std::string pretty = serialize_finding_pretty(f);
  // Each level indents two spaces and each key is followed by a colon and a space; nested
  // containers open on the key's line and close on their own line.
  EXPECT_TRUE(pretty.starts_with("{\n  \"id\": \"0123456789abcdef0123\",\n  \"rule_id\""));
  EXPECT_NE(pretty.find("  \"location\": {\n    \"path\": "), std::string::npos);
  EXPECT_NE(pretty.find("  \"risk\": {\n    \"score\": 0,\n    \"level\": \"high\",\n"
                        "    \"factors\": [\n      {\n        \"label\": \"Base\",\n"
                        "        \"delta\": 5\n      }\n    ]\n  }\n}"),
            std::string::npos);
  EXPECT_EQ(pretty.back(), '}');
  // The reader accepts the pretty layout too, since whitespace between tokens carries no meaning.
  auto back = deserialize_finding(pretty);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, f);
}

// Replaces the first occurrence of `from` in the minimal text.
std::string edited(const std::string& from, const std::string& to) {
  std::string s = kMinimalJson;
  auto at = s.find(from);
  // A missing anchor is reported here; replace then receives npos as its position and throws
  // std::out_of_range, which fails the test.
  EXPECT_NE(at, std::string::npos) << from;
  return s.replace(at, from.size(), to);
}

TEST(FindingJson, ReaderRules) {
  // Nesting of 126 arrays inside an unknown field is read and 127 is refused, so the reader's
  // depth limit lies exactly between them.
  const std::string deep_ok = std::string(126, '[') + std::string(126, ']');
  const std::string deep_bad = std::string(127, '[') + std::string(127, ']');
  // Required keys include privacy, risk and location.byte_offset, and a repeated key is refused.
  // Enumeration names are exact lowercase wire names, and confidence must be a plain non-negative
  // integer (300, -1, 70.0 and a string all fail). A factor delta fits a signed 32-bit int, so
  // -2147483648 reads and 2147483648 does not. remediation may be absent but not null; session_id
  // and json_path accept null, but privacy, compressed and notes do not.
  const struct {
    std::string text;
    bool ok;
  } cases[] = {
      {edited(R"("privacy":false,)", ""), false},
      {edited(R"(,"risk":{"score":0,"level":"high","factors":[]})", ""), false},
      {edited(R"("id":"0123456789abcdef0123",)", R"("id":"a","id":"a",)"), false},
      {edited(R"("severity":"high")", R"("severity":"High")"), false},
      {edited(R"("severity":"high")", R"("severity":"informational")"), false},
      {edited(R"("confidence":70)", R"("confidence":300)"), false},
      {edited(R"("confidence":70)", R"("confidence":-1)"), false},
      {edited(R"("confidence":70)", R"("confidence":70.0)"), false},
      {edited(R"("confidence":70)", R"("confidence":"70")"), false},
      {edited(R"("factors":[])", R"("factors":[{"label":"x","delta":2147483648}])"), false},
      {edited(R"("factors":[])", R"("factors":[{"label":"x","delta":-2147483648}])"), true},
      {edited(R"("factors":[])", R"("factors":[{"label":"x"}])"), false},
      {edited(R"("remediation":"password")", R"("remediation":null)"), false},
      {edited(R"(,"remediation":"password")", ""), true},
      {edited(R"("privacy":false)", R"("privacy":false,"session_id":null)"), true},
      {edited(R"("privacy":false)", R"("privacy":null)"), false},
      {edited(R"("byte_offset":512)", R"("byte_offset":512,"compressed":null)"), false},
      {edited(R"("byte_offset":512)", R"("byte_offset":512,"compressed":false)"), true},
      {edited(R"("byte_offset":512)", R"("byte_offset":512,"json_path":null)"), true},
      {edited(R"(,"byte_offset":512)", ""), false},
      {edited(R"("privacy":false)", R"("privacy":false,"notes":[])"), true},
      {edited(R"("privacy":false)", R"("privacy":false,"notes":null)"), false},
      {edited(R"("agent":"claude_code")", R"("agent":"claude")"), false},
      {edited(R"("id":)", R"("colour":{"any":[1,2,{"x":null}]},"id":)"), true},
      {edited(R"("id":)", R"("x":)" + deep_ok + R"(,"id":)"), true},
      {edited(R"("id":)", R"("x":)" + deep_bad + R"(,"id":)"), false},
      {std::string(" \n\t") + kMinimalJson + " \r\n", true},
      {std::string(kMinimalJson) + "x", false},
      {"\xEF\xBB\xBF" + std::string(kMinimalJson), false},
      {std::string(kMinimalJson) + "{}", false},
      {"[]", false},
      {"", false},
  };
  // Unknown keys with any nested content are skipped and surrounding whitespace is allowed. Any
  // bytes before the object, or anything after it, including a second object, are refused, as are
  // a top-level array and empty input.
  for (const auto& c : cases) {
    auto r = deserialize_finding(c.text);
    EXPECT_EQ(r.ok(), c.ok) << c.text;
  }
}

TEST(FindingJson, DefaultsOfOptionalFields) {
  // An absent remediation reads as an empty string.
  auto f = deserialize_finding(edited(R"(,"remediation":"password")", ""));
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(f->remediation, "");
  auto g = deserialize_finding(
      edited(R"("privacy":false)", R"("privacy":false,"session_id":null,"notes":[])"));
  ASSERT_TRUE(g.ok());
  EXPECT_FALSE(g->session_id.has_value());
  EXPECT_TRUE(g->notes.empty());
  // A null session_id and an empty notes array read the same as their absence, so writing the
  // result gives exactly the minimal text again.
  EXPECT_EQ(serialize_finding(*g), serialize_finding(minimal_finding()));
}

// The exact answer of the reader on texts where the order of its checks or the JSON grammar's
// corners decide: a text that is not JSON is refused before any field is looked at, a repeated
// field before any field is read, and the fields are then settled in declaration order.
TEST(FindingJson, ReaderErrorTexts) {
  const std::string k = kMinimalJson;
  // Error texts are compared whole, so rewording any reader message means updating these strings.
  const struct {
    std::string text;
    std::string error;  // empty: read
  } cases[] = {
      // Missing and repeated fields, and which problem is told first.
      {edited(R"("rule_id":"generic-password",)", ""), "missing field `rule_id`"},
      {edited(R"("category":"passwords","severity":"high",)", ""), "missing field `category`"},
      {edited(R"("severity":"high")", R"("severity":"High","notes":[],"notes":[])"),
       "duplicate field `notes`"},
      {edited(R"("id":)", R"("\u0069d":"x","id":)"), "duplicate field `id`"},
      {edited(R"("id":)", R"("colour":1,"colour":2,"id":)"), ""},
      {edited(R"("line":3,)", ""), "missing field `line`"},
      {edited(R"("line":3,)", R"("path":"p","line":3,)"), "duplicate field `path`"},
      {edited(R"("rule_id":"generic-password",)", "") + " x", "malformed JSON"},
      {"[]", "expected an object"},
      // Values of the wrong type or out of range.
      {edited(R"("confidence":70)", R"("confidence":"70")"),
       "invalid value for `confidence`, expected an unsigned integer in range"},
      {edited(R"("confidence":70)", R"("confidence":256)"),
       "invalid value for `confidence`, expected an unsigned integer in range"},
      {edited(R"("confidence":70)", R"("confidence":7e1)"),
       "invalid value for `confidence`, expected an unsigned integer in range"},
      {edited(R"("confidence":70)", R"("confidence":-0)"), ""},
      {edited(R"("secret_len":14)", R"("secret_len":18446744073709551615)"), ""},
      {edited(R"("secret_len":14)", R"("secret_len":18446744073709551616)"),
       "invalid value for `secret_len`, expected an unsigned integer in range"},
      {edited(R"("severity":"high")", R"("severity":"High")"),
       "invalid value for `severity`, expected a known name"},
      {edited(R"("severity":"high")", R"("severity":1)"),
       "invalid value for `severity`, expected a known name"},
      {edited(R"("severity":"high")", R"("severity":"\u0068igh")"), ""},
      {edited(R"("privacy":false)", R"("privacy":null)"),
       "invalid value for `privacy`, expected a boolean"},
      {edited(R"("remediation":"password")", R"("remediation":null)"),
       "invalid value for `remediation`, expected a string"},
      {edited(R"("privacy":false)", R"("privacy":false,"timestamp":5)"),
       "invalid value for `timestamp`, expected a string"},
      {edited(R"("location":{)", R"("location":[],"x":{)"), "expected an object"},
      {edited(R"("byte_offset":512)", R"("byte_offset":512,"compressed":0)"),
       "invalid value for `compressed`, expected a boolean"},
      {edited(R"("factors":[])", R"("factors":{})"),
       "invalid value for `factors`, expected an array"},
      {edited(R"("factors":[])", R"("factors":[3])"), "expected an object"},
      {edited(R"("factors":[])", R"("factors":[{"label":"x","delta":-2147483649}])"),
       "invalid value for `delta`, expected an integer in range"},
      {edited(R"("factors":[])", R"("factors":[{"label":"x","delta":1.0}])"),
       "invalid value for `delta`, expected an integer in range"},
      {edited(R"("factors":[])", R"("factors":[{"delta":1,"label":"x","label":"y"}])"),
       "duplicate field `label`"},
      {edited(R"("privacy":false)", R"("privacy":false,"notes":{})"),
       "invalid value for `notes`, expected an array"},
      {edited(R"("privacy":false)", R"("privacy":false,"notes":["a",1])"),
       "invalid value for `notes`, expected strings"},
      // The grammar, in a field the reader does not know.
      {edited(R"("id":)", R"("x":"\ud83d\ude00\u00E9\u0000\/","id":)"), ""},
      {edited(R"("id":)", R"("x":"\ud800","id":)"), "malformed JSON"},
      {edited(R"("id":)", R"("x":"\udc00\ud800","id":)"), "malformed JSON"},
      {edited(R"("id":)", R"("x":"\ud83d\u0041","id":)"), "malformed JSON"},
      {edited(R"("id":)", R"("x":"\ud83dx","id":)"), "malformed JSON"},
      {edited(R"("id":)", R"("x":"\u12","id":)"), "malformed JSON"},
      {edited(R"("id":)", R"("x":"\x","id":)"), "malformed JSON"},
      {edited(R"("id":)", "\"x\":\"a\tb\",\"id\":"), "malformed JSON"},
      {edited(R"("id":)", "\"x\":\"\x7f\xc3\xa9\xef\xbf\xbf\xf4\x8f\xbf\xbf\",\"id\":"), ""},
      {edited(R"("id":)", "\"x\":\"\xc0\x80\",\"id\":"), "malformed JSON"},
      {edited(R"("id":)", "\"x\":\"\xed\xa0\x80\",\"id\":"), "malformed JSON"},
      {edited(R"("id":)", "\"x\":\"\xf4\x90\x80\x80\",\"id\":"), "malformed JSON"},
      {edited(R"("id":)", "\"x\":\"\xe2\x82\",\"id\":"), "malformed JSON"},
      {edited(R"("id":)", "\"x\":\"\x80\",\"id\":"), "malformed JSON"},
      {edited(R"("id":)", R"("x":[1e400],"id":)"), "malformed JSON"},
      {edited(R"("id":)", R"("x":[-1E+400],"id":)"), "malformed JSON"},
      {edited(R"("id":)", R"("x":[1e-400,-0.0e-0,9223372036854775808,-9223372036854775809],"id":)"),
       ""},
      {edited(R"("id":)", R"("x":01,"id":)"), "malformed JSON"},
      {edited(R"("id":)", R"("x":-,"id":)"), "malformed JSON"},
      {edited(R"("id":)", R"("x":1.,"id":)"), "malformed JSON"},
      {edited(R"("id":)", R"("x":.5,"id":)"), "malformed JSON"},
      {edited(R"("id":)", R"("x":1e,"id":)"), "malformed JSON"},
      {edited(R"("id":)", R"("x":+1,"id":)"), "malformed JSON"},
      {edited(R"("id":)", R"("x":True,"id":)"), "malformed JSON"},
      {edited(R"("id":)", R"("x":nul,"id":)"), "malformed JSON"},
      {edited(R"("id":)", R"("x":[1,],"id":)"), "malformed JSON"},
      {edited(R"("id":)", R"("x":{"a":1,},"id":)"), "malformed JSON"},
      {edited(R"("id":)", R"("x":{1:1},"id":)"), "malformed JSON"},
      {edited(R"("id":)", R"(/**/"id":)"), "malformed JSON"},
      {edited(R"("id":)", std::string("\"x\":\"a\0b\",\"id\":", 15)), "malformed JSON"},
      {edited(R"("id":)", "\"x\" :\r\n[ ]\t,\"id\":"), ""},
      {edited(R"("id":)", "\"x\":[]\f,\"id\":"), "malformed JSON"},
      {k.substr(0, k.size() - 1), "malformed JSON"},
      {k + "\n", ""},
  };
  for (const auto& c : cases) {
    auto r = deserialize_finding(c.text);
    EXPECT_EQ(r.ok() ? std::string() : r.error(), c.error) << c.text;
  }
  auto escaped = deserialize_finding(
      edited(R"("Password assignment")", R"("P\u00e9\ud83d\ude00\u0000\"\\\/\b\f\n\r\t")"));
  ASSERT_TRUE(escaped.ok()) << escaped.error();
  // The length 16 is given explicitly because the expected value contains a NUL byte, which would
  // end a plain C string.
  EXPECT_EQ(escaped->rule_name, std::string("P\xc3\xa9\xf0\x9f\x98\x80\0\"\\/\b\f\n\r\t", 16));
}

// The finding's text is written without building its JSON tree; it must be the tree's text,
// byte for byte, whatever its strings hold.
TEST(FindingJson, WrittenTextIsTheTreesText) {
  // The strings cover escapes, control bytes, an embedded NUL, multibyte text and several invalid
  // byte sequences; the two writers must agree on each, whatever either does with invalid bytes.
  const std::string texts[] = {
      "",
      "plain",
      "quote \" backslash \\ slash /",
      "\b\f\n\r\t\x01\x1f\x7f",
      std::string("nul \0 inside", 13),
      "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xef\xbf\xbf",
      "bad \xff byte",
      "cut \xe2\x82",
      "\xc0\x80 overlong",
      "\xed\xa0\x80 surrogate",
      "\xf4\x90\x80\x80 past U+10FFFF",
      "\x80\x80 stray continuation \"and a quote\"",
  };
  for (const std::string& t : texts) {
    Finding f = full_finding();
    // The same string goes into every string member, optional and list entry, so each escaping
    // path of the direct writer is compared.
    for (std::string* field : {&f.id, &f.rule_id, &f.rule_name, &f.category, &f.fingerprint,
                               &f.masked, &f.area, &f.location.path, &f.remediation}) {
      *field = t;
    }
    f.location.json_path = t;
    f.session_id = t;
    f.project = t;
    f.timestamp = t;
    // INT32_MIN here and UINT64_MAX below check that number formatting agrees at the extremes of
    // both integer widths.
    f.risk.factors.push_back({t, INT32_MIN});
    f.notes = {t, t};
    f.secret_len = UINT64_MAX;
    EXPECT_EQ(serialize_finding(f), dump_compact(to_json(f))) << testing::PrintToString(t);
  }
  // An empty factor list is checked separately, because every finding in the loop carries factors.
  Finding bare = minimal_finding();
  bare.risk.factors.clear();
  EXPECT_EQ(serialize_finding(bare), dump_compact(to_json(bare)));
}

// A list written in slices on threads is the texts joined by commas after what the text held,
// for lists shorter than, as long as and longer than the number of slices; the room asked for
// after them is there.
TEST(FindingJson, ListWrittenInSlicesIsTheTextsJoined) {
  // none is a default-built pool and three has three threads; counts from 0 to 10 give lists
  // shorter than, equal to and longer than three slices.
  WorkerPool none;
  WorkerPool three(3, "test-write");
  for (std::size_t count : {0, 1, 2, 3, 4, 10}) {
    std::vector<Finding> findings;
    std::string joined = "[";
    for (std::size_t i = 0; i < count; ++i) {
      Finding f = i % 2 == 0 ? full_finding() : minimal_finding();
      f.location.line = i;
      // Lengths grow by 37 per index and every third one uses quote characters, which grow when
      // escaped, so slices differ in written size.
      f.masked = std::string(i * 37, i % 3 == 0 ? '"' : 'x');  // lengths differ, some escaped
      if (i > 0) joined += ',';
      joined += serialize_finding(f);
      findings.push_back(std::move(f));
    }
    for (WorkerPool* pool : {&none, &three}) {
      // write_findings appends after the existing opening bracket and adds no closing one,
      // matching how joined is built.
      std::string out = "[";
      write_findings(out, findings, 1000, *pool);
      EXPECT_EQ(out, joined) << count << " findings, " << pool->threads() << " threads";
      // The 1000 passed in is headroom the writer must leave reserved beyond the written text.
      EXPECT_GE(out.capacity(), out.size() + 1000);
    }
  }
}

TEST(JsonStrings, EscapingAndUtf8) {
  ScanIssue issue{
      "a\"b\\c\td\x01"
      "e/\x7f \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
      std::nullopt, IssueKind::skipped, "m\r\n\b\f"};
  EXPECT_EQ(serialize_issue(issue),
            "{\"path\":\"a\\\"b\\\\c\\td\\u0001e/\x7f \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\","
            "\"kind\":\"skipped\",\"message\":\"m\\r\\n\\b\\f\"}");
  auto back = deserialize_issues("[" + serialize_issue(issue) + "]");
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->at(0), issue);
  // A surrogate pair escape reads as one character.
  auto pair = deserialize_issues(R"([{"path":"\ud83d\ude00","kind":"skipped","message":""}])");
  ASSERT_TRUE(pair.ok());
  EXPECT_EQ(pair->at(0).path, "\xf0\x9f\x98\x80");
}

TEST(IssueJson, LineKeyAndReaderRules) {
  // A nullopt line leaves the key out entirely, as the second issue shows.
  EXPECT_EQ(serialize_issues({{"p", 7, IssueKind::malformed_record, "m"},
                              {"q", std::nullopt, IssueKind::oversized, "n"}}),
            R"([{"path":"p","line":7,"kind":"malformed_record","message":"m"},)"
            R"({"path":"q","kind":"oversized","message":"n"}])");
  const struct {
    const char* text;
    bool ok;
    std::optional<std::uint64_t> line;
  } cases[] = {
      {R"([{"path":"p","line":null,"kind":"skipped","message":"m"}])", true, std::nullopt},
      {R"([{"path":"p","kind":"skipped","message":"m"}])", true, std::nullopt},
      {R"([{"path":"p","line":0,"kind":"skipped","message":"m"}])", true, 0},
      {R"([{"message":"m","severity":"high","kind":"skipped","path":"p"}])", true, std::nullopt},
      {R"([{"path":"p","kind":"Skipped","message":"m"}])", false, std::nullopt},
      {R"([{"path":"p","kind":"skipped"}])", false, std::nullopt},
      {R"([{"path":"p","path":"p","kind":"skipped","message":"m"}])", false, std::nullopt},
      {R"([{"path":"p","line":-1,"kind":"skipped","message":"m"}])", false, std::nullopt},
      {R"([{"path":"p","kind":"skipped","message":"m"},3])", false, std::nullopt},
      {R"({"path":"p","kind":"skipped","message":"m"})", false, std::nullopt},
  };
  // For issues, line accepts null, absence or a non-negative integer, unknown keys are skipped and
  // key order is free. An unknown kind spelling, a missing message, a repeated key, a negative
  // line, a non-object item or a top-level object each fail the whole list.
  for (const auto& c : cases) {
    auto r = deserialize_issues(c.text);
    ASSERT_EQ(r.ok(), c.ok) << c.text;
    if (r.ok()) {
      EXPECT_EQ(r->at(0).line, c.line) << c.text;
    }
  }
}

// The count maps are given out of order and in mixed case, so the writer's key sorting shows in
// the text.
Summary sample_summary() {
  Summary s;
  s.total = 3;
  s.unique_fingerprints = 2;
  s.by_severity = {{"medium", 1}, {"critical", 1}, {"info", 1}};
  s.by_category = {{"api-keys", 3}};
  s.by_agent = {{"codex", 3}};
  s.by_origin = {{"tool_result", 3}};
  s.by_project = {{"alpha", 1}, {"Zeta", 2}};
  s.files_with_findings = 1;
  s.sessions_with_findings = 1;
  s.privacy_findings = 0;
  s.posture_score = 88;
  return s;
}

TEST(SummaryJson, FormAndKeyOrder) {
  // An empty summary still writes every key, with each map as an empty object.
  EXPECT_EQ(serialize_summary(Summary{}),
            R"({"total":0,"unique_fingerprints":0,"by_severity":{},"by_category":{},"by_agent":{},)"
            R"("by_origin":{},"by_project":{},"files_with_findings":0,"sessions_with_findings":0,)"
            R"("privacy_findings":0,"posture_score":0})");
  const std::string text = serialize_summary(sample_summary());
  // Map keys come out in byte order, so Zeta, with its uppercase first letter, precedes alpha.
  EXPECT_NE(text.find(R"("by_severity":{"critical":1,"info":1,"medium":1})"), std::string::npos);
  EXPECT_NE(text.find(R"("by_project":{"Zeta":2,"alpha":1})"), std::string::npos);
  auto back = deserialize_summary(text);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, sample_summary());
}

TEST(SummaryJson, ReaderRules) {
  const std::string good = serialize_summary(sample_summary());
  auto with = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    return s.replace(s.find(from), from.size(), to);
  };
  const struct {
    std::string text;
    bool ok;
  } cases[] = {
      {with(R"(,"posture_score":88)", ""), false},
      {with(R"("total":3)", R"("total":-1)"), false},
      {with(R"("total":3)", R"("total":1.5)"), false},
      {with(R"("posture_score":88)", R"("posture_score":256)"), false},
      {with(R"("posture_score":88)", R"("posture_score":255)"), true},
      {with(R"("total":3)", R"("total":3,"total":3)"), false},
      {with(R"("total":3)", R"("total":3,"extra":[{}])"), true},
      {good + " x", false},
      {good + " \n", true},
  };
  // posture_score takes 255 but not 256, counts must be non-negative integers, and trailing
  // whitespace is allowed but trailing text is not.
  for (const auto& c : cases) {
    EXPECT_EQ(deserialize_summary(c.text).ok(), c.ok) << c.text;
  }
  // A key repeated inside a count map is not an error, because the later value replaces the
  // earlier one; a repeated summary field is refused.
  auto later = deserialize_summary(
      with(R"("by_category":{"api-keys":3})", R"("by_category":{"a":1,"a":5})"));
  ASSERT_TRUE(later.ok());
  EXPECT_EQ(later->by_category, (CountMap{{"a", 5}}));
}

TEST(StringListJson, RoundTripAndReaderRules) {
  // An empty string and one holding a tab, quotes and non-ASCII text must survive the round trip.
  const std::vector<std::string> items = {"/home/u/.claude", "", "tab\there \"quoted\" 😀"};
  auto back = deserialize_string_list(serialize_string_list(items));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, items);
  const struct {
    std::string_view text;
    bool ok;
  } cases[] = {
      {"[]", true},
      {R"(["a","b"])", true},
      {R"(["a",1])", false},
      {R"(["a",["b"]])", false},
      {R"({"a":"b"})", false},
      {R"("a")", false},
      {R"(["a")", false},
  };
  // Only a complete array whose items are all strings is accepted.
  for (const auto& c : cases) {
    EXPECT_EQ(deserialize_string_list(c.text).ok(), c.ok) << c.text;
  }
}

TEST(RecordJson, RuleInfoStatusAndRun) {
  // The arguments follow member order; the two bools are privacy false then deep_only true, as the
  // expected text shows.
  RuleInfo info{"aws-key",
                "AWS key",
                "cloud",
                Severity::critical,
                90,
                {},
                ValidatorKind::none,
                false,
                true,
                "aws",
                "",
                "builtin:cloud.toml",
                R"(\bAKIA[0-9A-Z]{16}\b)"};
  // The regex's backslashes appear doubled because JSON escapes them.
  EXPECT_EQ(serialize_rule_info(info),
            R"({"id":"aws-key","name":"AWS key","category":"cloud","severity":"critical",)"
            R"("confidence":90,"keywords":[],"validator":"none","privacy":false,"deep_only":true,)"
            R"("remediation":"aws","description":"","origin":"builtin:cloud.toml",)"
            R"("regex":"\\bAKIA[0-9A-Z]{16}\\b"})");
  info.validator = ValidatorKind::basic_auth;
  // basic_auth is written with a hyphen, not the enumerator's underscore.
  EXPECT_NE(serialize_rule_info(info).find(R"("validator":"basic-auth")"), std::string::npos);

  EXPECT_EQ(serialize_finding_status(
                {"00112233445566ff", TriageStatus::false_positive, "", "2025-06-01T08:30:00Z"}),
            R"({"fingerprint":"00112233445566ff","status":"false_positive","note":"",)"
            R"("updated_at":"2025-06-01T08:30:00Z"})");
  ScanRun run;
  // A negative id is written as a signed number.
  run.id = -4;
  run.mode = "deep";
  run.cancelled = true;
  run.rules_version = "2026.11.1";
  const std::string text = serialize_scan_run(run);
  EXPECT_TRUE(text.starts_with(
      R"({"id":-4,"started_at":"","finished_at":"","mode":"deep","files_scanned":0,)"));
  EXPECT_NE(text.find(R"("cancelled":true,"rules_version":"2026.11.1","summary":{"total":0,)"),
            std::string::npos);
  // A run's text carries its summary but no issues key.
  EXPECT_EQ(text.find("issues"), std::string::npos);
}

TEST(Enumerations, Derivations) {
  // Bands checked at each boundary: below 40 is low, 40 to 64 medium, 65 to 84 high, 85 and above
  // very_high.
  const std::pair<int, ConfidenceLevel> bands[] = {
      {0, ConfidenceLevel::low},        {39, ConfidenceLevel::low},
      {40, ConfidenceLevel::medium},    {64, ConfidenceLevel::medium},
      {65, ConfidenceLevel::high},      {84, ConfidenceLevel::high},
      {85, ConfidenceLevel::very_high}, {255, ConfidenceLevel::very_high}};
  for (auto [c, level] : bands) {
    EXPECT_EQ(confidence_level_for(static_cast<std::uint8_t>(c)), level) << c;
  }
  EXPECT_EQ(exposure_for_origin(Origin::system), ExposureKind::possibly_submitted_to_ai);
  EXPECT_EQ(exposure_for_origin(Origin::tool_call), ExposureKind::assistant_generated);
  EXPECT_EQ(exposure_for_origin(Origin::tool_result), ExposureKind::tool_output_exposure);
  EXPECT_EQ(exposure_for_origin(Origin::file_snapshot), ExposureKind::locally_detected);
  // severity_label gives a display text that differs from the wire name, so from_name rejects this
  // form below.
  EXPECT_EQ(severity_label(Severity::info), "Informational");
  EXPECT_LT(Severity::low, Severity::medium);
  EXPECT_LT(Severity::medium, Severity::high);
}

TEST(Enumerations, AgentNamesAndExactWireNames) {
  // parse_agent_kind accepts display names, hyphenated, upper-case and short spellings, but not
  // surrounding spaces or an empty string.
  const std::pair<const char*, std::optional<AgentKind>> cases[] = {
      {"Claude Code", AgentKind::claude_code},
      {"claude-code", AgentKind::claude_code},
      {"CLAUDE_CODE", AgentKind::claude_code},
      {"Claude", AgentKind::claude_code},
      {"OpenAI Codex", AgentKind::codex},
      {"openai-codex", AgentKind::codex},
      {"Codex", AgentKind::codex},
      {"Custom", AgentKind::custom},
      {" codex", std::nullopt},
      {"codex ", std::nullopt},
      {"Claude Code ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, kind] : cases) {
    EXPECT_EQ(parse_agent_kind(text), kind) << text;
  }
  // from_name takes only exact wire names, so short, capitalised, hyphenated and display forms all
  // fail.
  EXPECT_FALSE(from_name<AgentKind>("claude"));
  EXPECT_FALSE(from_name<Severity>("Low"));
  EXPECT_FALSE(from_name<ConfidenceLevel>("very-high"));
  EXPECT_FALSE(from_name<Severity>("informational"));
  // The enumerator has a trailing underscore but its wire name does not.
  EXPECT_EQ(from_name<TriageStatus>("new"), TriageStatus::new_);
  EXPECT_EQ(name(TriageStatus::new_), "new");
}

}  // namespace
}  // namespace qvn

namespace qvn {
namespace {

TEST(ReportJson, PrettyEmptyContainersStayOnTheirLine) {
  ScanReport report;
  report.mode = ScanMode::deep;
  report.roots = {"/r"};
  const std::string text = serialize_scan_report_pretty(report);
  // The tool, version, rules_version and rules_enabled keys lead the report even when no rules are
  // enabled.
  EXPECT_TRUE(
      text.starts_with("{\n  \"tool\": \"Quorvane\",\n  \"version\": \"0.1.0\",\n"
                       "  \"rules_version\": \"2026.11.1\",\n  \"rules_enabled\": 0,\n"
                       "  \"mode\": \"deep\",\n"));
  // Empty arrays and objects stay on the key's line, while a non-empty array opens there and puts
  // each item on its own deeper-indented line.
  EXPECT_NE(text.find("  \"roots\": [\n    \"/r\"\n  ],\n  \"areas\": [],\n"), std::string::npos);
  EXPECT_NE(
      text.find("  \"findings\": [],\n  \"issues\": [],\n  \"summary\": {\n    \"total\": 0,"),
      std::string::npos);
  EXPECT_NE(text.find("    \"by_severity\": {},\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("  \"scanned_files\": []\n}"));
}

}  // namespace
}  // namespace qvn
