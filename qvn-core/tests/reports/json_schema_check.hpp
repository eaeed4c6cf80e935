// A checker of JSON documents against a JSON Schema (draft 4), for the tests of the SARIF log.
// It knows the keywords the SARIF 2.1.0 schema uses: type, properties, additionalProperties,
// required, items, minItems, uniqueItems, enum, minimum, maximum, pattern, anyOf, oneOf, local
// "$ref"s, and the formats "uri" and "uri-reference"; annotations (description, default) are
// ignored. Every violation is reported with the JSON pointer of the value.
#pragma once

#include <re2/re2.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace qvn::test {

// Holds one schema, and each "$ref" is looked up in that same document.
class JsonSchemaCheck {
 public:
  explicit JsonSchemaCheck(nlohmann::json schema) : schema_(std::move(schema)) {}

  // The violations of `doc`; empty when it is valid.
  std::vector<std::string> check(const nlohmann::json& doc) const {
    std::vector<std::string> errors;
    // Starts at the root schema with an empty pointer, which error lines show as "/".
    check(schema_, doc, "", errors);
    return errors;
  }

 private:
  using json = nlohmann::json;

  // Drops the leading "#" and reads the rest as a JSON pointer into schema_, so
  // "#/definitions/run" becomes "/definitions/run"; a target that is itself a "$ref" is followed
  // again, and other keys beside a "$ref" are ignored.
  const json& resolve(const json& schema) const {
    const json* s = &schema;
    while (s->is_object() && s->contains("$ref")) {
      s = &schema_.at(json::json_pointer(s->at("$ref").get<std::string>().substr(1)));
    }
    return *s;
  }

  // Maps draft-4 type names onto nlohmann's tests; "number" also accepts integers, and an unknown
  // name matches nothing.
  static bool has_type(const json& v, const std::string& type) {
    if (type == "object") return v.is_object();
    if (type == "array") return v.is_array();
    if (type == "string") return v.is_string();
    if (type == "boolean") return v.is_boolean();
    if (type == "null") return v.is_null();
    if (type == "integer") return v.is_number_integer();
    if (type == "number") return v.is_number();
    return false;
  }

  // RFC 3986 characters only: no spaces, controls or raw non-ASCII bytes; "uri" also needs a
  // scheme.
  static bool is_uri(const std::string& s, bool absolute) {
    static const RE2 chars(R"([A-Za-z0-9\-._~:/?#\[\]@!$&'()*+,;=%]*)");
    static const RE2 scheme(R"([A-Za-z][A-Za-z0-9+.\-]*:.*)");
    // Rejects a "%" not followed by two hex digits, also near the end: "%41" passes, "%4" and
    // "%zz" fail.
    static const RE2 bad_escape(R"(%([^0-9A-Fa-f]|.[^0-9A-Fa-f]|.?$))");
    if (!RE2::FullMatch(s, chars) || RE2::PartialMatch(s, bad_escape)) return false;
    // Only "uri" needs a scheme and colon, so "a/b" is a valid uri-reference but not a uri.
    return !absolute || RE2::FullMatch(s, scheme);
  }

  // Applies each keyword of the resolved schema to v and appends "pointer: message" lines to
  // errors; `at` is v's JSON pointer, grown by "/key" or "/index" on the way down.
  void check(const json& raw, const json& v, const std::string& at,
             std::vector<std::string>& errors) const {
    const json& s = resolve(raw);
    const auto fail = [&](const std::string& what) {
      errors.push_back((at.empty() ? "/" : at) + ": " + what);
    };
    if (s.contains("type")) {
      const json& t = s["type"];
      bool ok = false;
      if (t.is_string()) ok = has_type(v, t.get<std::string>());
      // A list of types passes if v has any one of them.
      for (const auto& one : t.is_array() ? t : json::array()) ok = ok || has_type(v, one);
      // A type mismatch returns at once, so no other keyword is tested for that value and one
      // wrong value gives one error.
      if (!ok) return fail("expected type " + t.dump());
    }
    if (s.contains("enum")) {
      bool found = false;
      for (const auto& e : s["enum"]) found = found || e == v;
      if (!found) fail("value " + v.dump() + " not in " + s["enum"].dump());
    }
    if (v.is_number()) {
      // Bounds are compared as doubles, and a value equal to a bound passes.
      if (s.contains("minimum") && v.get<double>() < s["minimum"].get<double>()) {
        fail("below the minimum " + s["minimum"].dump());
      }
      if (s.contains("maximum") && v.get<double>() > s["maximum"].get<double>()) {
        fail("above the maximum " + s["maximum"].dump());
      }
    }
    if (v.is_string()) {
      const std::string text = v.get<std::string>();
      // Draft-4 patterns are unanchored, hence PartialMatch; the RE2 is built again for each
      // string.
      if (s.contains("pattern") && !RE2::PartialMatch(text, RE2(s["pattern"].get<std::string>()))) {
        fail("does not match " + s["pattern"].dump());
      }
      const std::string format = s.value("format", "");
      if ((format == "uri" || format == "uri-reference") && !is_uri(text, format == "uri")) {
        fail("not a valid " + format + ": " + text);
      }
    }
    if (v.is_object()) {
      for (const auto& req : s.value("required", json::array())) {
        if (!v.contains(req.get<std::string>())) fail("missing " + req.dump());
      }
      const json props = s.value("properties", json::object());
      for (const auto& [key, value] : v.items()) {
        const std::string child = at + "/" + key;
        // A property listed in properties is checked against its own schema; the rest fall to
        // additionalProperties and pass unchecked when that keyword is absent.
        if (props.contains(key)) {
          check(props[key], value, child, errors);
        } else if (s.contains("additionalProperties")) {
          const json& extra = s["additionalProperties"];
          if (extra.is_boolean()) {
            // With false, each extra property gets its own error at its own pointer.
            if (!extra.get<bool>()) errors.push_back(child + ": property not allowed");
          } else {
            check(extra, value, child, errors);
          }
        }
      }
    }
    if (v.is_array()) {
      if (s.contains("minItems") && v.size() < s["minItems"].get<std::size_t>()) {
        fail("fewer items than " + s["minItems"].dump());
      }
      // Every equal pair is reported, so three equal items give three errors.
      if (s.value("uniqueItems", false)) {
        for (std::size_t i = 0; i < v.size(); ++i) {
          for (std::size_t j = i + 1; j < v.size(); ++j) {
            if (v[i] == v[j])
              fail("items " + std::to_string(i) + " and " + std::to_string(j) + " are equal");
          }
        }
      }
      if (s.contains("items")) {
        for (std::size_t i = 0; i < v.size(); ++i) {
          check(s["items"], v[i], at + "/" + std::to_string(i), errors);
        }
      }
    }
    // Each alternative is checked into a throwaway list, so only whether it matched counts, not
    // its messages.
    const auto matches = [&](const json& sub) {
      std::vector<std::string> inner;
      check(sub, v, at, inner);
      return inner.empty();
    };
    if (s.contains("anyOf")) {
      bool any = false;
      for (const auto& sub : s["anyOf"]) any = any || matches(sub);
      if (!any) fail("matches none of anyOf");
    }
    if (s.contains("oneOf")) {
      int n = 0;
      for (const auto& sub : s["oneOf"]) n += matches(sub) ? 1 : 0;
      // No match and two or more both fail, and the message says how many matched.
      if (n != 1) fail("matches " + std::to_string(n) + " of oneOf");
    }
  }

  json schema_;
};

}  // namespace qvn::test
