#include "rules/char_proxy.hpp"

#include <algorithm>
#include <utility>

#include "base/utf8.hpp"

namespace qvn {

CharProxy::CharProxy(std::vector<ProxyRange> ranges) : ranges_(std::move(ranges)), bmp_(0x10000) {
  for (const ProxyRange& r : ranges_) {
    for (char32_t c = r.lo; c <= r.hi && c < 0x10000; ++c) bmp_[c] = r.byte;
  }
}

bool CharProxy::write(std::string_view text, std::string& out) const {
  out.clear();
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t plain = ascii_prefix_length(text.substr(at));
    out.append(text.substr(at, plain));
    at += plain;
    if (at == text.size()) break;
    const Utf8Unit unit = next_utf8_unit(text, at);
    if (!unit.valid) return false;
    std::uint8_t byte = 0;
    if (unit.code_point < 0x10000) {
      byte = bmp_[unit.code_point];
    } else {
      const auto it = std::upper_bound(ranges_.begin(), ranges_.end(), unit.code_point,
                                       [](char32_t c, const ProxyRange& r) { return c < r.lo; });
      if (it != ranges_.begin() && unit.code_point <= std::prev(it)->hi) byte = std::prev(it)->byte;
    }
    if (byte == 0) return false;
    out += static_cast<char>(byte);
    at += unit.length;
  }
  return true;
}

}  // namespace qvn
