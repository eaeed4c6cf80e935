// Reading a written demo tree back: its files with their bytes, and its folders.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace qvn::test {

// Every regular file under `root` by its path relative to `root`, with its bytes.
inline std::map<std::string, std::string> read_tree(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[entry.path().lexically_relative(root).string()] = bytes.str();
  }
  return files;
}

// Every folder under `root`, relative to `root`.
inline std::set<std::string> read_folders(const std::filesystem::path& root) {
  std::set<std::string> folders;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_directory()) folders.insert(entry.path().lexically_relative(root).string());
  }
  return folders;
}

}  // namespace qvn::test
