// qvn-gen-hostile OUT: writes Claude Code homes that stress the scanner's memory bounds, one
// per case, under OUT/CASE/claude (scan each with qvn-bench-scan --claude OUT/CASE/claude):
//
//   wide-key        one 1 MB record: an 8 KiB key over 500,000 numbers
//   floats          one 24 MB record: an array of 3 million floats
//   key-findings    one record: a 1 MiB key over an array of 500 AWS key ids
//   long-records    eight files of 80 MiB each, without a line end, a key id across every 4 MiB
//   many-findings   50 files of 420 KB of AWS key ids (a million findings without a bound)
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "rng.hpp"

namespace fs = std::filesystem;

namespace {

using qvn::bench::Rng;

std::string key_id(Rng& rng) { return "AKIA" + rng.chars("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567", 16); }

// The folder of a case's transcripts, created.
fs::path project_dir(const fs::path& out, std::string_view name) {
  const fs::path dir = out / name / "claude" / "projects" / "-work-hostile";
  fs::create_directories(dir);
  return dir;
}

std::string transcript_name(int n) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "0a1b2c3d-0000-4000-8000-%012d.jsonl", n);
  return buf;
}

void write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string record_around(const std::string& key, const std::string& array_body) {
  return "{\"type\":\"user\",\"toolUseResult\":{\"" + key + "\":[" + array_body + "]}}\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: qvn-gen-hostile OUT\n";
    return 2;
  }
  const fs::path out = argv[1];
  Rng rng(28);

  std::string body;
  for (int i = 0; i < 500'000; ++i) body += i ? ",1" : "1";
  write(project_dir(out, "wide-key") / transcript_name(1),
        record_around(std::string(8192, 'k'), body));

  body.clear();
  for (int i = 0; i < 3'000'000; ++i) {
    if (i) body += ',';
    body += "0." + std::to_string(100000 + i % 900000);
  }
  write(project_dir(out, "floats") / transcript_name(2), record_around("samples", body));

  body.clear();
  for (int i = 0; i < 500; ++i) body += (i ? ",\"" : "\"") + key_id(rng) + "\"";
  write(project_dir(out, "key-findings") / transcript_name(3),
        record_around(std::string(1 << 20, 'k'), body));

  {
    const fs::path dir = project_dir(out, "long-records");
    std::string chunk;
    while (chunk.size() < (1 << 20)) chunk += "lorem ipsum dolor sit amet ";
    chunk.resize(1 << 20);
    Rng keys(280);
    for (int f = 0; f < 8; ++f) {
      std::string line = "{\"type\":\"user\",\"message\":{\"content\":\"";
      for (int m = 0; m < 80; ++m) line += chunk;
      // A key id across every 4 MiB of the file: across the reading pieces and the line limit.
      for (std::size_t at = 4 << 20; at < line.size(); at += 4 << 20) {
        const std::string key = " " + key_id(keys) + " ";
        line.replace(at - key.size() / 2, key.size(), key);
      }
      write(dir / transcript_name(100 + f), line);
    }
  }

  {
    const fs::path dir = project_dir(out, "many-findings");
    for (int f = 0; f < 50; ++f) {
      std::string text;
      while (text.size() < 420'000) {
        text += "{\"type\":\"user\",\"message\":{\"content\":\"";
        for (int k = 0; k < 180; ++k) text += key_id(rng) + " ";
        text += "\"}}\n";
      }
      write(dir / transcript_name(200 + f), text);
    }
  }
  return 0;
}
