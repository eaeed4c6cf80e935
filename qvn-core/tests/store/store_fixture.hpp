// Helpers of the store tests: a store in a private folder, a second plain connection to the
// same file for looking at and tampering with rows, and small findings and reports.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvn/model.hpp"
#include "qvn/scan_types.hpp"
#include "qvn/store.hpp"
#include "support/temp_dir.hpp"

namespace qvn::test {

// A plain SQLite connection of the test's own, independent of the store under test.
class RawDb {
 public:
  explicit RawDb(const std::filesystem::path& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "cannot open " << file << ": " << sqlite3_errmsg(db_);
    }
    sqlite3_busy_timeout(db_, 5000);
  }
  ~RawDb() { sqlite3_close_v2(db_); }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  // Runs a batch; the test fails when it does.
  void exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << (message ? message : "?");
    }
    sqlite3_free(message);
  }

  // Every row of a query, each column as text ("NULL" for SQL NULL), joined by '|'.
  std::vector<std::string> rows(const std::string& sql) {
    std::vector<std::string> out;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
      return out;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        if (i > 0) row += '|';
        const auto* text = sqlite3_column_text(stmt, i);
        row += text ? reinterpret_cast<const char*>(text) : "NULL";
      }
      out.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    return out;
  }

  // The single value of a query, or "" when it gives no row.
  std::string value(const std::string& sql) {
    auto all = rows(sql);
    return all.empty() ? std::string() : all.front();
  }

  sqlite3* handle() { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// A store in a fresh private folder, opened once for the test.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_file_ = dir_ / "data" / "qvn.db";
    auto opened = open_store(db_file_);
    ASSERT_TRUE(opened.ok()) << store_error_text(opened.error());
    store_.emplace(std::move(*opened));
  }

  Store& store() { return *store_; }
  RawDb raw() { return RawDb(db_file_); }

  TempDir dir_;
  std::filesystem::path db_file_;
  std::optional<Store> store_;
};

// A finding of a test: 20 hex digits of id, 16 of fingerprint, a masked value only.
inline Finding make_finding(std::string id, std::string path, std::string fingerprint,
                            std::string rule_id = "aws-access-key-id", std::uint64_t line = 1) {
  Finding f;
  f.id = std::move(id);
  f.rule_id = std::move(rule_id);
  f.rule_name = "Test rule";
  f.category = "cloud";
  f.severity = Severity::high;
  f.confidence = 80;
  f.confidence_level = ConfidenceLevel::high;
  f.fingerprint = std::move(fingerprint);
  f.masked = "AKIA************WXYZ";
  f.secret_len = 20;
  f.agent = AgentKind::claude_code;
  f.area = "claude.projects";
  f.location.path = std::move(path);
  f.location.line = line;
  f.location.column = 5;
  f.origin = Origin::user_input;
  f.exposure = ExposureKind::possibly_submitted_to_ai;
  f.remediation = "aws";
  return f;
}

// Ids and fingerprints of the right shape from a small number.
inline std::string test_id(int n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%020x", n);
  return buf;
}
inline std::string test_fp(int n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%016x", 0xf000 + n);
  return buf;
}

// A finished, not cancelled report that read `files` and found `findings`.
inline ScanReport make_report(std::string finished_at, std::vector<ScannedFile> files,
                              std::vector<Finding> findings) {
  ScanReport r;
  r.mode = ScanMode::full;
  r.started_at = "2026-01-01T00:00:00Z";
  r.finished_at = std::move(finished_at);
  r.duration_ms = 1234;
  r.files_scanned = files.size();
  r.bytes_scanned = 4096;
  r.roots = {"/home/u/.claude"};
  r.areas = {"claude.projects"};
  r.scanned_files = std::move(files);
  r.findings = std::move(findings);
  r.summary.total = r.findings.size();
  r.summary.posture_score = 77;
  return r;
}

inline ScannedFile scanned(const std::filesystem::path& path, std::uint64_t size = 10,
                           std::int64_t mtime = 1'700'000'000) {
  return ScannedFile{path.string(), AgentKind::claude_code, "claude.projects", size, mtime, ""};
}

// The file index row that saving `scanned` (size, mtime) leaves.
inline IndexedFile indexed(std::uint64_t size, std::int64_t mtime) {
  return IndexedFile{size, mtime, AgentKind::claude_code, "claude.projects"};
}

}  // namespace qvn::test
