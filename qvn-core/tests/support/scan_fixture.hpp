// A small scanning setup for tests of per-file scanning: one test rule over generated fake
// tokens, a fixed fingerprint key, and helpers to plan a file and to find where a token stands
// in the content.
#pragma once

#include <gtest/gtest.h>
#include <zstd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "qvn/detect.hpp"
#include "qvn/fingerprint.hpp"
#include "qvn/rules.hpp"
#include "qvn/scan_types.hpp"
#include "qvn/scanfile.hpp"

namespace qvn::test {

// The test rule: "qvt_" followed by 24 to 64 letters and digits, between word boundaries.
inline constexpr std::string_view kTestRules = R"toml(
[[rule]]
id = "test-token"
name = "Test token"
category = "api-keys"
severity = "high"
confidence = 90
regex = '''\bqvt_[A-Za-z0-9]{24,64}\b'''
keywords = ["qvt_"]
remediation = "api-key"
description = "A token format used only by tests."
)toml";

// A fake token of the test rule: "qvt_" and `length` generated letters and digits.
inline std::string fake_token(std::uint64_t seed, std::size_t length = 32) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string out = "qvt_";
  std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 12345;
  while (out.size() < 4 + length) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    out += kAlphabet[(state >> 33) % kAlphabet.size()];
  }
  return out;
}

// Where a byte offset of a text stands: 1-based line and column (in characters).
struct LineColumn {
  std::uint64_t line = 1;
  std::uint64_t column = 1;
};

inline LineColumn line_column(std::string_view content, std::size_t offset) {
  LineColumn lc;
  for (std::size_t i = 0; i < offset; ++i) {
    const auto c = static_cast<unsigned char>(content[i]);
    if (c == '\n') {
      ++lc.line;
      lc.column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++lc.column;
    }
  }
  return lc;
}

// One Zstandard frame with a checksum.
inline std::string zstd_compress(std::string_view content, int level = 3) {
  std::string out(ZSTD_compressBound(content.size()), '\0');
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, level);
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1);
  const std::size_t n =
      ZSTD_compress2(cctx, out.data(), out.size(), content.data(), content.size());
  ZSTD_freeCCtx(cctx);
  EXPECT_FALSE(ZSTD_isError(n));
  out.resize(ZSTD_isError(n) ? 0 : n);
  return out;
}

class ScanFixture {
 public:
  explicit ScanFixture(std::string_view rules = kTestRules) {
    ParsedRules parsed = parse_rule_file(rules, "test.toml");
    EXPECT_TRUE(parsed.errors.empty());
    auto compiled = compile_rules(std::move(parsed.rules));
    EXPECT_TRUE(compiled.ok());
    RuleFilter filter;
    filter.deep = true;
    selection_ = select_rules(std::move(compiled).value(), filter);
    key_.bytes.fill(7);
  }

  ScanLimits limits;

  FileScanResult scan(const PlannedFile& file, bool cancelled = false) const {
    std::atomic<bool> cancel{cancelled};
    return scan_file(file, selection_, key_, limits, cancel);
  }

  const RuleSelection& selection() const { return selection_; }
  const FingerprintKey& key() const { return key_; }

 private:
  RuleSelection selection_;
  FingerprintKey key_;
};

// A planned file of `kind` in `area` with its size on disk.
inline PlannedFile planned(const std::filesystem::path& path, FileKind kind,
                           std::string area = "custom") {
  PlannedFile f;
  f.path = path;
  f.kind = kind;
  f.area = std::move(area);
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  f.size = ec ? 0 : size;
  return f;
}

}  // namespace qvn::test
