#include "detect/validate.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_data.hpp"

namespace qvn {
namespace {

// Fixtures are built here from generated digits, so no realistic number is written down.

using test::base64;
using test::base64url;
using test::make_iban;
using test::with_luhn_digit;

std::string spaced(const std::string& s, std::size_t group, char sep) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i > 0 && i % group == 0) out.push_back(sep);
    out.push_back(s[i]);
  }
  return out;
}

struct Case {
  const char* label;
  std::string value;
  bool expected;
};

void expect_cases(bool (*check)(std::string_view), const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(check(c.value), c.expected) << c.label;
  }
}

TEST(CheckLuhn, DigitsSeparatorsAndLengths) {
  const std::string card = with_luhn_digit("400000123456789");  // 16 digits
  std::string wrong = card;
  wrong.back() = static_cast<char>('0' + (wrong.back() - '0' + 1) % 10);
  expect_cases(check_luhn, {
                               {"plain", card, true},
                               {"groups of four with spaces", spaced(card, 4, ' '), true},
                               {"groups with dashes", spaced(card, 4, '-'), true},
                               {"groups with dots", spaced(card, 4, '.'), false},
                               {"wrong check digit", wrong, false},
                               {"12 digits", with_luhn_digit("40000012345"), false},
                               {"13 digits", with_luhn_digit("400000123456"), true},
                               {"19 digits", with_luhn_digit("400000123456789012"), true},
                               {"20 digits", with_luhn_digit("4000001234567890123"), false},
                               {"thirteen zeros", std::string(13, '0'), false},
                               {"letter inside", card.substr(0, 8) + "a" + card.substr(8), false},
                           });
}

TEST(CheckIban, LengthTableCaseAndChecksum) {
  const std::string nl = make_iban("NL", "QVNB0123456789");
  ASSERT_EQ(nl.size(), 18u);
  std::string lower = nl;
  lower[4] = static_cast<char>(lower[4] - 'A' + 'a');
  std::string bad_sum = nl;
  bad_sum.back() = bad_sum.back() == '9' ? '8' : static_cast<char>(bad_sum.back() + 1);
  std::string xk_bad = make_iban("XK", "1212012345678906");
  xk_bad.back() = xk_bad.back() == '9' ? '8' : static_cast<char>(xk_bad.back() + 1);
  expect_cases(check_iban,
               {
                   {"dutch plain", nl, true},
                   {"dutch in groups of four", spaced(nl, 4, ' '), true},
                   {"lower-case bank code", lower, false},
                   {"all lower case", "nl" + nl.substr(2), false},
                   {"17 characters", make_iban("NL", "QVNB012345678"), false},
                   {"19 characters", make_iban("NL", "QVNB01234567890"), false},
                   {"checksum off by one", bad_sum, false},
                   {"country outside the table", make_iban("XK", "1212012345678906"), true},
                   {"outside the table, bad sum", xk_bad, false},
                   {"14 characters", make_iban("XK", "1234567890"), false},
                   {"non-ASCII character", nl.substr(0, 17) + "\xC3\xA9", false},
                   {"digits where the country goes", "12" + nl.substr(2), false},
               });
  EXPECT_EQ(iban_length("NL"), 18u);
  EXPECT_EQ(iban_length("MT"), 31u);
  EXPECT_EQ(iban_length("nl"), std::nullopt);
  EXPECT_EQ(iban_length("XK"), std::nullopt);
}

TEST(CheckBsn, ElevenTest) {
  // 9*1+8*1+7*1+6*2+5*2+4*2+3*3+2*3-3 = 66, divisible by 11.
  expect_cases(check_bsn, {
                              {"valid plain", "111222333", true},
                              {"valid with dots", "111.222.333", true},
                              {"valid with mixed separators", "111 222-333", true},
                              {"weighted sum not divisible", "111222334", false},
                              {"nine zeros", "000000000", false},
                              {"nine equal digits", "555555555", false},
                              {"ten digits", "1112223330", false},
                              {"eight digits", "11122233", false},
                          });
}

TEST(CheckJwt, HeaderDecodingAndKeys) {
  const std::string payload = "." + base64url(R"({"sub":"1"})") + ".c2ln";
  const std::string standard_alphabet = base64(R"({"alg":"HS256","typ":"JWT","x":"??>"})");
  ASSERT_TRUE(standard_alphabet.find_first_of("+/") != std::string::npos);
  const std::string deep = R"({"alg":)" + std::string(200, '[') + std::string(200, ']') + "}";
  const std::string long_header = base64url(R"({"alg":")" + std::string(3062, 'a') + R"("})");
  ASSERT_EQ(long_header.size(), 4096u);
  expect_cases(check_jwt,
               {
                   {"alg and typ", base64url(R"({"alg":"HS256","typ":"JWT"})") + payload, true},
                   {"typ only", base64url(R"({"typ":"JWT"})") + payload, true},
                   {"alg with any value", base64url(R"({"alg":null})"), true},
                   {"kid only", base64url(R"({"kid":"k1"})") + payload, false},
                   {"alg nested deeper", base64url(R"({"h":{"alg":"x"}})"), false},
                   {"array holding alg", base64url(R"(["alg"])"), false},
                   {"standard alphabet", standard_alphabet, false},
                   {"trailing padding removed", base64(R"({"alg":"none"})") + "==", true},
                   {"padding inside", base64url(R"({"a)") + "=" + base64url(R"(lg":1})"), false},
                   {"trailing white space in JSON", base64url("{\"alg\":1} \r\n\t"), true},
                   {"trailing garbage in JSON", base64url(R"({"alg":1}x)"), false},
                   {"byte order mark", base64url("\xEF\xBB\xBF{\"alg\":1}"), false},
                   {"not JSON", base64url("alg typ"), false},
                   {"nesting too deep", base64url(deep), false},
                   {"empty header", payload, false},
                   {"impossible length", "eyJhb", false},
                   {"header of 4096 bytes", long_header + payload, true},
                   {"header of 4097 bytes", long_header + "=" + payload, false},
               });
  // The last character of a 10-byte header carries two data bits and four unused ones;
  // setting an unused bit keeps the decoded bytes but must fail.
  std::string loose_bits = base64url(R"({"alg":12})");
  ASSERT_EQ(loose_bits.back(), 'Q');
  EXPECT_TRUE(check_jwt(loose_bits));
  loose_bits.back() = 'R';
  EXPECT_FALSE(check_jwt(loose_bits));
}

TEST(CheckBasicAuth, CanonicalBase64OfUserAndPassword) {
  std::string unpadded = base64("user:pw");
  ASSERT_EQ(unpadded.back(), '=');
  while (unpadded.back() == '=') unpadded.pop_back();
  std::string loose_bits = base64("user:pw1");  // "...E=": 'E' carries four data bits
  ASSERT_EQ(loose_bits.substr(loose_bits.size() - 2), "E=");
  loose_bits[loose_bits.size() - 2] = 'F';  // same data bits, one unused bit set
  expect_cases(check_basic_auth,
               {
                   {"user and password", base64("deploy:s3cret-value"), true},
                   {"padding missing", unpadded, false},
                   {"unused bits set", loose_bits, false},
                   {"empty user", base64(":password"), false},
                   {"empty password", base64("user:"), false},
                   {"no colon", base64("userpassword"), false},
                   {"password starting with $", base64("user:$2b$10$hash"), false},
                   {"dollar inside the password", base64("user:pa$$word"), true},
                   {"tab inside", base64("user:pass\tword"), false},
                   {"C1 control inside", base64("user:pass\xC2\x85word"), false},
                   {"not UTF-8", base64("user:pass\xFFword"), false},
                   {"non-ASCII letters", base64("j\xC3\xBCrgen:wachtwoord"), true},
                   {"URL alphabet", "dXNlcjpwYXNz-_==", false},
                   {"longer than 4096 bytes", base64("user:" + std::string(3100, 'p')), false},
               });
}

TEST(CheckComplex, LengthAndCharacterClasses) {
  expect_cases(check_complex,
               {
                   {"five characters, all classes", "aB1!x", false},
                   {"12 lower-case and digits", "abcdef123456", true},
                   {"11 lower-case and digits", "abcdef12345", false},
                   {"8 with lower, upper and symbol", "abcdEFG!", true},
                   {"128 characters", std::string(64, 'a') + std::string(64, 'B') + "", true},
                   {"129 characters", std::string(64, 'a') + std::string(64, '!') + "B", false},
                   {"one class only", "abcdefghijklmnop", false},
                   {"non-ASCII lower and upper with digit",
                    "\xC3\xA4\xC3\x96"
                    "1234",
                    true},
                   {"non-ASCII digit counts as neither digit nor symbol",
                    "abcdef\xD9\xA1\xD9\xA2\xD9\xA3", false},
               });
}

TEST(CheckTokenLike, DigitOrMixedCase) {
  expect_cases(check_token_like,
               {
                   {"digit", "abcdef1", true},
                   {"three upper and three lower", "ABCdef", true},
                   {"six lower", "abcdef", false},
                   {"six upper", "ABCDEF", false},
                   {"a with diaeresis and O with diaeresis", "\xC3\xA4\xC3\x96", true},
                   {"empty", "", false},
               });
}

TEST(RunValidator, DispatchesByKind) {
  EXPECT_TRUE(run_validator(ValidatorKind::none, ""));
  EXPECT_TRUE(run_validator(ValidatorKind::bsn, "111222333"));
  EXPECT_FALSE(run_validator(ValidatorKind::luhn, "111222333"));
  EXPECT_FALSE(run_validator(ValidatorKind::token_like, "abcdef"));
  EXPECT_TRUE(validator_raises_confidence(ValidatorKind::jwt));
  EXPECT_TRUE(validator_raises_confidence(ValidatorKind::basic_auth));
  EXPECT_FALSE(validator_raises_confidence(ValidatorKind::complex));
  EXPECT_FALSE(validator_raises_confidence(ValidatorKind::none));
}

TEST(LooksLikePlaceholder, Rules) {
  expect_cases(looks_like_placeholder,
               {
                   {"empty", "", true},
                   {"blanks", " \t\xC2\xA0 ", true},
                   {"one letter", "x", true},
                   {"one star", "*", true},
                   {"one digit", "7", true},
                   {"eight equal letters", "aaaaaaaa", true},
                   {"eight zeros", "00000000", true},
                   {"four bullets", "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2", true},
                   {"template reference", "${DB_PASSWORD}", true},
                   {"angle brackets", "<password>", true},
                   {"square brackets", "[REDACTED]", true},
                   {"percent variable", "%PASSWORD%", true},
                   {"mustache", "{{ secret }}", true},
                   {"backtick", "`cmd`", true},
                   {"reference prefix after lower-casing", "Process.Env.KEY", true},
                   {"os.getenv", "os.getenv('K')", true},
                   {"word in capitals", "PASSWORD", true},
                   {"word with blanks around", " password ", true},
                   {"word with a digit", "password1", false},
                   {"fragment", "your-api-key-goes-here", true},
                   {"four x", "abcxxxxdef", true},
                   {"bullets fragment",
                    "ab\xE2\x80\xA2\xE2\x80\xA2"
                    "cd",
                    true},
                   {"example domain", "admin@example.com", true},
                   {"ellipsis word", "\xE2\x80\xA6", true},
                   {"rising run with wrap", "1234567890", true},
                   {"rising run 7 to 3", "7890123", true},
                   {"falling run", "987654", true},
                   {"rising pairs with hyphens", "12-34-56", true},
                   {"run broken", "123457", false},
                   {"five digits", "12345", false},
                   {"run after a letter", "a123456", false},
                   {"run after a non-ASCII letter",
                    "\xC3\xA9"
                    "123456",
                    false},
                   {"real-looking value", "Tr0ub4dor&3x", false},
               });
}

TEST(TokenFilter, RejectsOnlyObviousPlaceholdersWithoutValidator) {
  const struct {
    const char* label;
    ValidatorKind validator;
    std::string value;
    bool rejected;
  } cases[] = {
      {"changeme without marker words is kept", ValidatorKind::none, "ghp_changeme0123", false},
      {"YOUR_TOKEN_HERE", ValidatorKind::none, "YOUR_TOKEN_HERE", true},
      {"four x", ValidatorKind::none, "sk_live_xxxxxxxxxxxxxxxx", true},
      {"four stars", ValidatorKind::none, "AKIA****************", true},
      {"not a placeholder", ValidatorKind::none, "qvnTok9aZ3kLm2", false},
      {"sixteen x with a validator", ValidatorKind::luhn, std::string(16, 'x'), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(token_filter_rejects(c.validator, c.value), c.rejected) << c.label;
  }
}

TEST(ValueFilter, PlaceholdersAndCodeExpressions) {
  expect_cases(
      value_filter_rejects,
      {
          {"placeholder", "changeme", true},
          {"call", "getPassword()", true},
          {"path call", "Config::load(path)", true},
          {"method call", "client.secret_for(user)", true},
          {"space before paren", "foo (bar)", false},
          {"paren first", "(abc)", false},
          {"dotted name", "db.password", true},
          {"dotted name with digit", "db.password1", false},
          {"double dot", "a..b", false},
          {"leading dot", ".env", false},
          {"dotted name of 64 bytes", std::string(31, 'a') + "." + std::string(32, 'b'), false},
          {"dotted name of 63 bytes", std::string(31, 'a') + "." + std::string(31, 'b'), true},
          {"type with bar", "number|", true},
          {"type with semicolon", "boolean;", true},
          {"secretstring alone", "secretstring", false},
          {"option of string with comma", "Option<String>,", true},
          {"vec", "Vec<u8>", true},
          {"option generic", "Option<T>", true},
          {"nullable string", "String?", true},
          {"constant name", "SECRET_KEY", true},
          {"mixed-case constant", "Secret_Key", false},
          {"no underscore", "DBPASS", false},
          {"too short", "A_B", false},
          {"constant with blanks around", " DB_PASS ", true},
          {"password-like value", "Hunter2-is-fine!", false},
      });
}

}  // namespace
}  // namespace qvn
