#include "findings/project_filter.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/unicode.hpp"

namespace qvn {
namespace {

TEST(ProjectFilter, MatchesProjectElsePathIgnoringCase) {
  const struct {
    const char* filter;
    std::optional<std::string> project;
    const char* path;
    bool keep;
  } cases[] = {
      {"Webshop", "/work/old-webshop-2", "/x/a.jsonl", true},
      {"Webshop", std::nullopt, "/home/u/.claude/projects/-work-WEBSHOP/s.jsonl", true},
      {"Webshop", "/work/blog", "/home/u/.claude/projects/-work-WebShop/s.jsonl", true},
      {"Webshop", "/work/blog", "/home/u/.claude/projects/-work-blog/s.jsonl", false},
      {"Webshop", std::nullopt, "/x/a.jsonl", false},
      {"ÄRZTE", "/srv/ärzte-portal", "/x", true},
      {"STRASSE", "/srv/straße", "/x", false},  // lower-casing does not fold ß to ss
      {"ΣΟΦΙΑ", "/srv/σοφια", "/x", true},
      {"", std::nullopt, "/x", true},
  };
  for (const auto& c : cases) {
    Finding f;
    f.project = c.project;
    f.location.path = c.path;
    EXPECT_EQ(matches_project_filter(unicode::lower_case_full(c.filter), f), c.keep)
        << c.filter << " / " << c.project.value_or("(none)") << " / " << c.path;
  }
}

}  // namespace
}  // namespace qvn
