/*
 * Checks the embedded front end from both sides. Every file in the build directory must come back
 * byte for byte with its type, and unknown paths must get the entry page. A small hand-built table
 * of Brotli-packed entries, whose contents are their own paths, shows each path-resolution step
 * and what damaged data does. The remaining tests pin the extension-to-type mapping and the
 * content security policy's directives.
 */
#include "assets.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "asset_hash.hpp"

namespace qvn::shell {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode so the comparison with the served body is exact, line endings included.
std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return std::move(ss).str();
}

// Every file of the front end that was embedded comes back byte for byte, with its type, and
// only HTML carries the policy.
TEST(EmbeddedAssets, EveryBuiltFileIsServedUnchanged) {
  const fs::path root = QVN_EMBED_SOURCE_DIR;
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    // For example, root/assets/a.js becomes "/assets/a.js", the form a page request takes.
    const std::string path = "/" + entry.path().lexically_relative(root).generic_string();
    SCOPED_TRACE(path);
    const WebResponse r = serve_request(embedded_assets(), path);
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body == read_bytes(entry.path())) << "content differs";
    EXPECT_EQ(r.content_type, content_type_for(path));
    // The policy header is present exactly when the type is HTML, and absent for every other type.
    EXPECT_EQ(!r.content_security_policy.empty(), r.content_type == "text/html");
  }
  // Equal counts mean the table holds no entry beyond the files on disk.
  EXPECT_EQ(files, embedded_assets().assets.size());
  EXPECT_GT(files, 0u);
}

TEST(EmbeddedAssets, RootIndexAndUnknownPathsServeTheEntryPage) {
  const WebResponse index = serve_request(embedded_assets(), "/index.html");
  ASSERT_EQ(index.status, 200);
  EXPECT_EQ(index.content_type, "text/html");
  EXPECT_EQ(index.content_security_policy, content_security_policy());
  for (const char* path : {"", "/", "/overview", "/findings/abc", "/assets/", "/index", "//"}) {
    const WebResponse r = serve_request(embedded_assets(), path);
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_TRUE(r.body == index.body) << path;
    EXPECT_EQ(r.content_security_policy, index.content_security_policy) << path;
  }
}

// A small table of our own shows each resolution step on its own.
struct MiniTable {
  std::vector<std::string> paths;
  std::vector<std::string> packed;
  // These entries point into the strings of `paths` and `packed`, so neither vector may change
  // after construction, and the MiniTable must outlive any pointer that resolve_asset returns.
  std::vector<EmbeddedAsset> assets;
  // One of 64 slots per hash value, holding an index into `assets`, or -1 when empty.
  std::vector<int> slots;
  AssetTable table{};

  explicit MiniTable(std::vector<std::string> ps) : paths(std::move(ps)) {
    for (const std::string& p : paths) {
      // Capacity goes in through `size` and the written length comes back in it, which the resize
      // below uses.
      std::string out(BrotliEncoderMaxCompressedSize(p.size()) + 16, '\0');
      std::size_t size = out.size();
      BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, p.size(),
                            reinterpret_cast<const std::uint8_t*>(p.data()), &size,
                            reinterpret_cast<std::uint8_t*>(out.data()));
      out.resize(size);
      packed.push_back(out);
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
      // The content of each file is its own path, so a test sees which file answered.
      assets.push_back({paths[i].c_str(), reinterpret_cast<const unsigned char*>(packed[i].data()),
                        packed[i].size(), paths[i].size()});
    }
    // Tries seeds 0, 1, 2… and stops only at one where no two paths land in the same slot. The
    // mask 63 matches the 64 slots.
    for (unsigned seed = 0;; ++seed) {
      slots.assign(64, -1);
      bool clash = false;
      for (std::size_t i = 0; i < paths.size(); ++i) {
        int& s = slots[asset_path_hash(seed, paths[i]) & 63];
        // A slot already holding an index means this seed makes two paths collide.
        clash = clash || s >= 0;
        s = static_cast<int>(i);
      }
      if (!clash) {
        table = AssetTable{assets, slots, seed};
        return;
      }
    }
  }
};

TEST(EmbeddedAssets, ResolutionSteps) {
  const MiniTable mini(
      {"/index.html", "/about.html", "/docs/index.html", "/docs", "/a.js", "/assets/x-1.css"});
  const struct {
    const char* request;
    const char* served;
  } cases[] = {
      {"/a.js", "/a.js"},
      {"a.js", "/a.js"},                       // no leading slash
      {"/assets/x-1.css", "/assets/x-1.css"},  // nested
      {"/about", "/about.html"},               // step 3: ".html" appended
      {"/docs", "/docs"},                      // an exact name wins over step 4
      {"/docs/", "/index.html"},               // "docs/" + ".html" and "/index.html" miss
      {"/docs/index", "/docs/index.html"},
      {"//a.js", "/index.html"},     // only one slash is removed
      {"/A.JS", "/index.html"},      // names are exact
      {"/a.js?x=1", "/index.html"},  // the query is not part of a path
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/nope", "/index.html"},
  };
  for (const auto& c : cases) {
    // Because each file's content is its own path, unpacking the resolved entry shows which file
    // answered.
    const EmbeddedAsset* a = resolve_asset(mini.table, c.request);
    ASSERT_NE(a, nullptr) << c.request;
    EXPECT_STREQ(a->path, c.served) << c.request;
    EXPECT_EQ(unpack_asset(*a).value(), c.served);
  }

  // Without "/index.html" there is no fallback, so "/other" is a 404. "/docs" still resolves,
  // through step 4 appending "/index.html".
  const MiniTable no_index({"/docs/index.html"});
  EXPECT_EQ(resolve_asset(no_index.table, "/other"), nullptr);
  EXPECT_EQ(serve_request(no_index.table, "/other").status, 404);
  EXPECT_EQ(serve_request(no_index.table, "/docs").status, 200);
}

TEST(EmbeddedAssets, DamagedDataIsAnErrorNotAPage) {
  MiniTable mini({"/index.html"});
  // Flips a byte in the middle and drops the last one. The entry's size and the table are then
  // updated to match, so only the content is broken.
  std::string& packed = mini.packed[0];
  packed[packed.size() / 2] ^= 0x5a;
  packed.resize(packed.size() - 1);
  mini.assets[0].packed_size = packed.size();
  mini.table.assets = mini.assets;
  EXPECT_FALSE(unpack_asset(mini.assets[0]).ok());
  // Data that fails to unpack gives 500, not the entry page.
  EXPECT_EQ(serve_request(mini.table, "/").status, 500);
}

TEST(EmbeddedAssets, ContentTypes) {
  const struct {
    const char* path;
    const char* type;
  } cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-DncgbzDA.js", "text/javascript"},
      {"/assets/index-upvo5_ZN.css", "text/css"},
      {"/favicon.svg", "image/svg+xml"},
      {"/assets/inter-latin-wght-normal-Dx4kXJAl.woff2", "font/woff2"},
      {"/a.PNG", "image/png"},
      {"/data.json", "application/json"},
      {"/assets.v2/LICENSE", "application/octet-stream"},  // a dot in a folder is no extension
      {"/archive.tar.zst", "application/octet-stream"},
  };
  // The extension comes from the last dot of the final segment and is matched regardless of case,
  // so "/a.PNG" is PNG. Unknown extensions, and a dot in a folder name, give octet-stream.
  for (const auto& c : cases) EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
}

TEST(EmbeddedAssets, PolicyDirectives) {
  const std::string& csp = content_security_policy();
  for (const char* directive :
       {"base-uri 'none'", "connect-src 'none'", "default-src 'self'", "font-src 'self'",
        "form-action 'none'", "frame-ancestors 'none'", "img-src 'self' data:", "object-src 'none'",
        "script-src 'self'", "style-src 'self' 'unsafe-inline'"}) {
    // Each directive is checked as a substring of the policy text.
    EXPECT_NE(csp.find(directive), std::string::npos) << directive;
  }
  // Nothing allows evaluation or inline script.
  EXPECT_EQ(csp.find("unsafe-eval"), std::string::npos);
  // This rejects only 'unsafe-inline' written directly after script-src 'self'.
  EXPECT_EQ(csp.find("script-src 'self' 'unsafe-inline'"), std::string::npos);
}

}  // namespace
}  // namespace qvn::shell
