/*
 * Serves the embedded front end to the web view. serve_request resolves a request path through
 * resolve_asset, which probes the hashed slot index via find_asset and falls back through name
 * variants to "/index.html". It then unpacks the Brotli bytes and takes the content type from the
 * extension, adding the policy to HTML answers only.
 */
#include "assets.hpp"

#include <brotli/decode.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "asset_hash.hpp"

namespace qvn::shell {

const EmbeddedAsset* find_asset(const AssetTable& table, std::string_view path) {
  if (table.slots.empty()) return nullptr;
  // One probe and no collision chain: the mask equals a modulo only because the slot count is a
  // power of two. A different path landing in an occupied slot is caught by the exact comparison
  // below.
  const std::size_t at = asset_path_hash(table.seed, path) & (table.slots.size() - 1);
  const int index = table.slots[at];
  // -1 marks an empty slot; an index past the assets is treated the same way.
  if (index < 0 || static_cast<std::size_t>(index) >= table.assets.size()) return nullptr;
  const EmbeddedAsset& asset = table.assets[static_cast<std::size_t>(index)];
  return path == std::string_view(asset.path) ? &asset : nullptr;
}

const EmbeddedAsset* resolve_asset(const AssetTable& table, std::string_view request_path) {
  std::string name;
  if (request_path.empty()) {
    name = "index.html";
  } else if (request_path != "/") {
    name = request_path.front() == '/' ? request_path.substr(1) : request_path;
  }
  const std::string key = "/" + name;
  // For "/settings" the probes are "/settings", "/settings.html", "/settings/index.html", then
  // "/index.html". For "/" the key is "/" itself, so unless "/", "/.html" or "//index.html" exist,
  // the last line serves it.
  for (const char* suffix : {"", ".html", "/index.html"}) {
    if (const EmbeddedAsset* hit = find_asset(table, key + suffix)) return hit;
  }
  return find_asset(table, "/index.html");
}

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kTypes{{
      {"html", "text/html"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"ico", "image/x-icon"},
      {"woff2", "font/woff2"},
      {"woff", "font/woff"},
      {"ttf", "font/ttf"},
      {"txt", "text/plain"},
  }};
  // Only the last path segment counts, so "/v1.2/LICENSE" has no extension and gets octet-stream,
  // while "/x/App.CSS" is lowered to "css" and gets text/css.
  const std::size_t slash = path.rfind('/');
  const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  std::string ext(file.substr(dot + 1));
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const auto& [e, type] : kTypes) {
    if (e == ext) return type;
  }
  return "application/octet-stream";
}

Result<std::string> unpack_asset(const EmbeddedAsset& asset) {
  // The output is sized from the declared size. The decoder reports in `size` how many bytes it
  // wrote, so data decoding short fails the size check, and data needing more room does not decode
  // successfully.
  std::string out(asset.size, '\0');
  std::size_t size = asset.size;
  // An empty file still carries one byte of Brotli; the decoder wants a non-null output.
  std::uint8_t none = 0;
  auto* dest = asset.size ? reinterpret_cast<std::uint8_t*>(out.data()) : &none;
  if (BrotliDecoderDecompress(asset.packed_size, asset.data, &size, dest) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      size != asset.size) {
    return Err(std::string("embedded file ") + asset.path + " is damaged");
  }
  return out;
}

const std::string& content_security_policy() {
  // The page reaches the program only through the bridge that the shell injects (a script
  // message handler), never over the network, so no address may be fetched; the bridge is a
  // user script, which the policy does not govern, so `script-src` needs no digests.
  static const std::string kPolicy =
      "base-uri 'none'; "
      "connect-src 'none'; "
      "default-src 'self'; "
      "font-src 'self'; "
      "form-action 'none'; "
      "frame-ancestors 'none'; "
      "img-src 'self' data:; "
      "object-src 'none'; "
      "script-src 'self'; "
      "style-src 'self' 'unsafe-inline'";
  return kPolicy;
}

WebResponse serve_request(const AssetTable& table, std::string_view request_path) {
  WebResponse r;
  const EmbeddedAsset* asset = resolve_asset(table, request_path);
  if (!asset) {
    r.status = 404;
    r.content_type = "text/plain";
    r.body = "not found";
    return r;
  }
  Result<std::string> body = unpack_asset(*asset);
  if (!body) {
    r.status = 500;
    r.content_type = "text/plain";
    r.body = body.error();
    return r;
  }
  r.content_type = content_type_for(asset->path);
  // Other types leave the field empty, which means no policy header.
  if (r.content_type == "text/html") r.content_security_policy = content_security_policy();
  r.body = std::move(body).value();
  return r;
}

}  // namespace qvn::shell
