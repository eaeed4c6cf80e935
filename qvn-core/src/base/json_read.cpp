/*
 * Parses JSON text into a `Value` tree from nlohmann's SAX events, with a limit on how deeply
 * containers may nest. `TreeBuilder` keeps a stack of open containers and attaches each finished
 * value to the top container, or makes it the root. Binary values, nesting past the limit, a parse
 * error, a thrown exception or a leading byte-order mark each give none, so no partial tree is
 * returned.
 */
#include "base/json_read.hpp"

#include <nlohmann/json.hpp>

namespace qvn::json {
namespace {

// Builds a Value tree from nlohmann's SAX events. Returning false from an event stops the parse.
class TreeBuilder {
 public:
  explicit TreeBuilder(int max_depth) : max_depth_(max_depth) {}

  bool null() { return put(Value{}); }
  bool boolean(bool v) {
    Value x;
    x.kind = Value::Kind::boolean;
    x.boolean = v;
    return put(std::move(x));
  }
  bool number_integer(std::int64_t v) {
    Value x;
    // Non-negative signed integers are stored as unsigned_, so 5 is always unsigned_ whichever
    // event delivered it.
    if (v < 0) {
      x.kind = Value::Kind::negative;
      x.negative = v;
    } else {
      x.kind = Value::Kind::unsigned_;
      x.unsigned_ = static_cast<std::uint64_t>(v);
    }
    return put(std::move(x));
  }
  bool number_unsigned(std::uint64_t v) {
    Value x;
    x.kind = Value::Kind::unsigned_;
    x.unsigned_ = v;
    return put(std::move(x));
  }
  bool number_float(double v, const std::string&) {
    Value x;
    x.kind = Value::Kind::floating;
    x.floating = v;
    return put(std::move(x));
  }
  bool string(std::string& v) {
    Value x;
    x.kind = Value::Kind::string;
    x.string = std::move(v);
    return put(std::move(x));
  }
  // Returning false for binary values stops the parse.
  bool binary(std::vector<std::uint8_t>&) { return false; }
  bool start_object(std::size_t) { return open(Value::Kind::object); }
  bool key(std::string& k) {
    // The member gets an empty placeholder that the next value fills in put.
    stack_.back().members.push_back(Member{std::move(k), Value{}});
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Value::Kind::array); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

  std::optional<Value> take() { return std::move(root_); }

 private:
  bool open(Value::Kind kind) {
    // The stack size counts the containers already open: with max_depth 2, "[[[]]]" fails at its
    // third '['.
    if (static_cast<int>(stack_.size()) >= max_depth_) return false;
    Value x;
    x.kind = kind;
    stack_.push_back(std::move(x));
    return true;
  }
  bool close() {
    Value done = std::move(stack_.back());
    stack_.pop_back();
    return put(std::move(done));
  }
  bool put(Value v) {
    if (stack_.empty()) {
      root_ = std::move(v);
    } else if (stack_.back().kind == Value::Kind::array) {
      stack_.back().items.push_back(std::move(v));
    } else {
      // This branch relies on key having pushed the member just before its value.
      stack_.back().members.back().second = std::move(v);
    }
    return true;
  }

  int max_depth_;
  std::vector<Value> stack_;
  std::optional<Value> root_;
};

}  // namespace

std::optional<Value> parse(std::string_view text, int max_depth) {
  // The library skips a leading byte-order mark; our records never begin with one.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  TreeBuilder builder(max_depth);
  bool ok = false;
  try {
    // Strict mode makes anything after the first value a parse error.
    ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder,
                                   nlohmann::json::input_format_t::json, /*strict=*/true);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // A false result may leave a partial root behind, so it is dropped here.
  if (!ok) return std::nullopt;
  return builder.take();
}

}  // namespace qvn::json
