// The front end embedded in the executable: its files, Brotli-compressed at build time, the way a
// request path finds one of them, and the response the web view gets for it.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "qvn/result.hpp"

namespace qvn::shell {

// One embedded file. `path` is its URL path from the root of the built front end, with a
// leading "/" ("/index.html", "/assets/index-3f9a.js"); `data` holds `packed_size` bytes of
// Brotli; the file itself is `size` bytes.
struct EmbeddedAsset {
  const char* path;
  const unsigned char* data;
  std::size_t packed_size;
  std::size_t size;
};

// The table with its index: `slots` maps asset_path_hash(seed, path) modulo its (power of two)
// length to an index into `assets`, or -1.
struct AssetTable {
  std::span<const EmbeddedAsset> assets;
  std::span<const int> slots;
  unsigned seed;
};

// The table built into the program (generated at build time).
const AssetTable& embedded_assets();

// The file whose path is exactly `path` (with its leading "/"); null when there is none.
const EmbeddedAsset* find_asset(const AssetTable& table, std::string_view path);

// The file that serves the request path `request_path`:
//  1. an empty path becomes "index.html", "/" alone becomes empty, otherwise one leading "/"
//     is removed;
//  2. that name is looked up (with its "/" put back);
//  3. else the name with ".html" appended;
//  4. else the name with "/index.html" appended;
//  5. else "/index.html": any unknown path shows the application.
// Null only when the table has no "/index.html" either.
const EmbeddedAsset* resolve_asset(const AssetTable& table, std::string_view request_path);

// The content type that belongs to the extension of `path` (ASCII case ignored);
// "application/octet-stream" for an unknown one.
std::string_view content_type_for(std::string_view path);

// The file's bytes. Fails only when the embedded data is damaged.
Result<std::string> unpack_asset(const EmbeddedAsset& asset);

// The Content-Security-Policy header value sent with every HTML page.
const std::string& content_security_policy();

struct WebResponse {
  int status = 200;
  std::string content_type;
  std::string content_security_policy;  // empty: no policy header (not an HTML answer)
  std::string body;
};

// The answer to a request for `request_path` from `table`: 200 with the file, its content
// type and, for HTML, the policy; 404 when nothing resolves; 500 when the data is damaged.
WebResponse serve_request(const AssetTable& table, std::string_view request_path);

}  // namespace qvn::shell
