#include "qvn/remediation.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace qvn {
namespace {

TEST(RemediationTable, KeysAndStepCountsInOrder) {
  const struct {
    const char* key;
    std::size_t steps;
  } want[] = {
      {"api-key", 4},
      {"aws", 4},
      {"azure", 3},
      {"gcp", 3},
      {"github", 3},
      {"package-registry", 3},
      {"database", 4},
      {"password", 3},
      {"ssh", 3},
      {"private-key", 4},
      {"kubernetes", 3},
      {"seed-phrase", 3},
      {"recovery-codes", 2},
      {"session-token", 3},
      {"oauth", 3},
      {"framework-secret", 3},
      {"webhook", 2},
      {"financial", 3},
      {"personal-data", 3},
      {"infrastructure", 2},
      {"confidential", 2},
      {"generic", 2},
  };
  const auto table = remediation_table();
  ASSERT_EQ(table.size(), std::size(want));
  for (std::size_t i = 0; i < table.size(); ++i) {
    const RemediationAdvice& row = table[i];
    EXPECT_EQ(row.key, want[i].key) << i;
    EXPECT_EQ(row.steps_en.size(), want[i].steps) << row.key;
    EXPECT_EQ(row.steps_nl.size(), want[i].steps) << row.key;
  }
}

TEST(RemediationTable, TextsAreCompleteInBothLanguages) {
  std::set<std::string_view> keys;
  for (const RemediationAdvice& row : remediation_table()) {
    EXPECT_TRUE(keys.insert(row.key).second) << "duplicate key " << row.key;
    ASSERT_FALSE(row.title_en.empty()) << row.key;
    ASSERT_FALSE(row.title_nl.empty()) << row.key;
    EXPECT_NE(row.title_en.back(), '.') << row.key;
    EXPECT_NE(row.title_nl.back(), '.') << row.key;
    EXPECT_NE(row.title_en, row.title_nl) << row.key;
    for (auto steps : {row.steps_en, row.steps_nl}) {
      for (std::string_view step : steps) {
        ASSERT_FALSE(step.empty()) << row.key;
        EXPECT_EQ(step.back(), '.') << row.key << ": " << step;
      }
    }
    for (std::size_t i = 0; i < row.steps_en.size() && i < row.steps_nl.size(); ++i) {
      EXPECT_NE(row.steps_en[i], row.steps_nl[i]) << row.key << " step " << i;
    }
  }
}

TEST(RemediationTable, TextsKeepTheirSpecialCharacters) {
  const RemediationAdvice& github = remediation_for_category("github");
  const std::string arrow = "Settings \xE2\x86\x92 Developer settings";  // U+2192
  EXPECT_NE(github.steps_en[0].find(arrow), std::string_view::npos);
  EXPECT_NE(github.steps_nl[0].find(arrow), std::string_view::npos);

  const RemediationAdvice& framework = remediation_for_category("framework-secret");
  for (std::string_view step : {framework.steps_en[0], framework.steps_nl[0]}) {
    EXPECT_NE(step.find("`php artisan key:generate`"), std::string_view::npos) << step;
  }
  EXPECT_EQ(remediation_for_category("aws").title_nl, "Deactiveer de AWS access key");
  EXPECT_EQ(remediation_for_category("personal-data").steps_nl[0],
            "Bepaal van wie de gegevens zijn en of verwerking door een AI-provider was "
            "toegestaan (AVG).");
}

TEST(RemediationForCategory, ExactKeysOrGeneric) {
  const struct {
    std::string key;
    const char* want;
  } cases[] = {
      {"api-key", "api-key"},  {"confidential", "confidential"},
      {"generic", "generic"},  {"seed-phrase", "seed-phrase"},
      {"API-KEY", "generic"},  {"api_key", "generic"},
      {" api-key", "generic"}, {"api-key ", "generic"},
      {"", "generic"},         {std::string("api-key\0", 8), "generic"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(remediation_for_category(c.key).key, c.want) << '"' << c.key << '"';
  }
  const RemediationAdvice& generic = remediation_for_category("no-such-key");
  EXPECT_EQ(generic.title_en, "Verify and rotate if real");
  EXPECT_EQ(generic.title_nl, "Controleer en roteer indien echt");
  EXPECT_EQ(&generic, &remediation_table().back());
}

}  // namespace
}  // namespace qvn
