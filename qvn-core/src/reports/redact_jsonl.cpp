// Counting the lines of a redacted JSON Lines copy that still parse as JSON, with a streaming
// validator so that a long line is never held in memory.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "read/byte_reader.hpp"
#include "qvn/redact.hpp"

namespace qvn {
namespace {

// The read buffer of the count.
constexpr std::size_t kCountBufferBytes = 8 * 1024;

bool is_json_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// White space of a blank line: JSON's and form feed.
bool is_blank(unsigned char c) { return is_json_space(c) || c == '\f'; }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Checks one JSON text fed in pieces, byte by byte, holding only its nesting (one bit per
// level) and a few bytes of state.
class JsonValidator {
 public:
  void reset() {
    state_ = State::value;
    stack_.clear();
    failed_ = false;
    want_low_ = false;
  }

  void feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size() && !failed_; ++i) {
      // Plain string content is the bulk of agent records: pass it over in one step.
      if (state_ == State::string) {
        while (i < bytes.size()) {
          const auto c = static_cast<unsigned char>(bytes[i]);
          if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
          ++i;
        }
        if (i == bytes.size()) break;
      }
      step(static_cast<unsigned char>(bytes[i]));
    }
  }

  // Whether everything fed is exactly one value with white space around it.
  bool finish() {
    if (failed_) return false;
    switch (state_) {
      case State::number_zero:
      case State::number_int:
      case State::number_frac:
      case State::number_exp:
        end_value();
        break;
      default:
        break;
    }
    return state_ == State::done;
  }

 private:
  enum class State : std::uint8_t {
    value,                // a value must come
    value_or_close,       // just after '['
    key_or_close,         // just after '{'
    key,                  // after ',' in an object
    colon,                // after a key
    after_value,          // ',' or the container's end
    done,                 // the outermost value is complete
    string,               // inside a string
    escape,               // after a backslash
    unicode,              // inside \uXXXX
    low_surrogate_slash,  // a high surrogate escape was read: '\' must come
    low_surrogate_u,      // then 'u'
    utf8,                 // inside a multi-byte character
    number_minus,
    number_zero,
    number_int,
    number_dot,
    number_frac,
    number_e,
    number_e_sign,
    number_exp,
    literal,
  };

  void fail() { failed_ = true; }

  // A complete value ends: the state its container (or the text) goes on in.
  void end_value() { state_ = stack_.empty() ? State::done : State::after_value; }

  void begin_value(unsigned char c) {
    switch (c) {
      case '{':
        stack_.push_back(true);
        state_ = State::key_or_close;
        return;
      case '[':
        stack_.push_back(false);
        state_ = State::value_or_close;
        return;
      case '"':
        in_key_ = false;
        state_ = State::string;
        return;
      case '-':
        state_ = State::number_minus;
        return;
      case '0':
        state_ = State::number_zero;
        return;
      case 't':
        literal_ = "rue";
        break;
      case 'f':
        literal_ = "alse";
        break;
      case 'n':
        literal_ = "ull";
        break;
      default:
        if (c >= '1' && c <= '9') {
          state_ = State::number_int;
          return;
        }
        fail();
        return;
    }
    state_ = State::literal;
  }

  void close(bool object) {
    if (stack_.empty() || stack_.back() != object) return fail();
    stack_.pop_back();
    end_value();
  }

  // The end of a string, or a character inside it.
  void string_byte(unsigned char c) {
    if (c == '"') {
      if (in_key_) {
        state_ = State::colon;
      } else {
        end_value();
      }
    } else if (c == '\\') {
      state_ = State::escape;
    } else if (c < 0x20) {
      fail();
    } else if (c >= 0x80) {
      start_utf8(c);
    }
  }

  void start_utf8(unsigned char c) {
    // The bounds of the second byte exclude overlong forms, surrogates and values past U+10FFFF.
    low_ = 0x80;
    high_ = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      pending_ = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      pending_ = 2;
      if (c == 0xE0) low_ = 0xA0;
      if (c == 0xED) high_ = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      pending_ = 3;
      if (c == 0xF0) low_ = 0x90;
      if (c == 0xF4) high_ = 0x8F;
    } else {
      return fail();
    }
    state_ = State::utf8;
  }

  void unicode_digit(unsigned char c) {
    const int v = hex_value(c);
    if (v < 0) return fail();
    code_ = static_cast<std::uint16_t>(code_ << 4 | v);
    if (--pending_ > 0) return;
    const bool high = code_ >= 0xD800 && code_ <= 0xDBFF;
    const bool low = code_ >= 0xDC00 && code_ <= 0xDFFF;
    if (want_low_) {
      want_low_ = false;
      if (!low) return fail();
      state_ = State::string;
    } else if (high) {
      want_low_ = true;
      state_ = State::low_surrogate_slash;
    } else if (low) {
      fail();
    } else {
      state_ = State::string;
    }
  }

  void step(unsigned char c) {
    switch (state_) {
      case State::value:
        if (!is_json_space(c)) begin_value(c);
        return;
      case State::value_or_close:
        if (is_json_space(c)) return;
        if (c == ']') return close(false);
        return begin_value(c);
      case State::key_or_close:
        if (is_json_space(c)) return;
        if (c == '}') return close(true);
        [[fallthrough]];
      case State::key:
        if (is_json_space(c)) return;
        if (c != '"') return fail();
        in_key_ = true;
        state_ = State::string;
        return;
      case State::colon:
        if (is_json_space(c)) return;
        if (c != ':') return fail();
        state_ = State::value;
        return;
      case State::after_value:
        if (is_json_space(c)) return;
        if (c == ',') {
          state_ = stack_.back() ? State::key : State::value;
          return;
        }
        if (c == '}') return close(true);
        if (c == ']') return close(false);
        return fail();
      case State::done:
        if (!is_json_space(c)) fail();
        return;
      case State::string:
        return string_byte(c);
      case State::escape:
        if (c == 'u') {
          pending_ = 4;
          code_ = 0;
          state_ = State::unicode;
        } else if (std::string_view("\"\\/bfnrt").find(static_cast<char>(c)) !=
                   std::string_view::npos) {
          state_ = State::string;
        } else {
          fail();
        }
        return;
      case State::unicode:
        return unicode_digit(c);
      case State::low_surrogate_slash:
        if (c != '\\') return fail();
        state_ = State::low_surrogate_u;
        return;
      case State::low_surrogate_u:
        if (c != 'u') return fail();
        pending_ = 4;
        code_ = 0;
        state_ = State::unicode;
        return;
      case State::utf8:
        if (c < low_ || c > high_) return fail();
        low_ = 0x80;
        high_ = 0xBF;
        if (--pending_ == 0) state_ = State::string;
        return;
      case State::number_minus:
        if (c == '0') {
          state_ = State::number_zero;
        } else if (c >= '1' && c <= '9') {
          state_ = State::number_int;
        } else {
          fail();
        }
        return;
      case State::number_int:
        if (is_digit(c)) return;
        [[fallthrough]];
      case State::number_zero:
        if (c == '.') {
          state_ = State::number_dot;
        } else if (c == 'e' || c == 'E') {
          state_ = State::number_e;
        } else {
          end_number(c);
        }
        return;
      case State::number_dot:
        if (!is_digit(c)) return fail();
        state_ = State::number_frac;
        return;
      case State::number_frac:
        if (is_digit(c)) return;
        if (c == 'e' || c == 'E') {
          state_ = State::number_e;
          return;
        }
        return end_number(c);
      case State::number_e:
        if (c == '+' || c == '-') {
          state_ = State::number_e_sign;
          return;
        }
        [[fallthrough]];
      case State::number_e_sign:
        if (!is_digit(c)) return fail();
        state_ = State::number_exp;
        return;
      case State::number_exp:
        if (is_digit(c)) return;
        return end_number(c);
      case State::literal:
        if (literal_.empty() || static_cast<unsigned char>(literal_.front()) != c) return fail();
        literal_.remove_prefix(1);
        if (literal_.empty()) end_value();
        return;
    }
  }

  // A number ends at the first byte that cannot continue it; that byte belongs to what follows.
  void end_number(unsigned char c) {
    end_value();
    step(c);
  }

  State state_ = State::value;
  std::vector<bool> stack_;  // open containers, true for an object
  bool failed_ = false;
  bool in_key_ = false;
  bool want_low_ = false;  // a high surrogate escape waits for its low half
  int pending_ = 0;        // hex digits or UTF-8 continuation bytes still to come
  std::uint16_t code_ = 0;
  unsigned char low_ = 0x80;
  unsigned char high_ = 0xBF;
  std::string_view literal_;
};

}  // namespace

Result<std::pair<std::uint64_t, std::uint64_t>, IoError> count_valid_jsonl_records(
    const std::filesystem::path& path) {
  auto file = open_regular_file(path);
  if (!file) return Err{std::move(file).error()};

  std::uint64_t valid = 0;
  std::uint64_t total = 0;
  JsonValidator validator;
  bool blank = true;  // the line so far holds only blank bytes
  const auto end_line = [&] {
    if (!blank) {
      ++total;
      if (validator.finish()) ++valid;
    }
    validator.reset();
    blank = true;
  };

  std::array<char, kCountBufferBytes> buffer;
  for (;;) {
    auto got = file->read(buffer);
    if (!got) return Err{std::move(got).error()};
    if (*got == 0) break;
    std::string_view rest(buffer.data(), *got);
    while (!rest.empty()) {
      const std::size_t lf = rest.find('\n');
      const std::string_view piece = rest.substr(0, lf);
      if (blank) {
        for (const char c : piece) {
          if (!is_blank(static_cast<unsigned char>(c))) {
            blank = false;
            break;
          }
        }
      }
      validator.feed(piece);
      if (lf == std::string_view::npos) break;
      end_line();
      rest.remove_prefix(lf + 1);
    }
  }
  end_line();
  return std::pair{valid, total};
}

}  // namespace qvn
