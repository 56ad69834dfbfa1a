/*
 * Turns the JSON text from the update server into a Release for one platform. The result starts as
 * the general error and is replaced only when the whole document has passed, so a half-read
 * release cannot get out. Missing optional parts are left empty, while parts of the wrong type
 * refuse the document. JSON nodes belong to the parser, so strings are copied before it is
 * released.
 */
#include "update/release.h"

#include <json-glib/json-glib.h>

#include <cstring>

namespace desktop::update {

namespace {

const char kBad[] = "The update server's release description is not valid.";

// The member's string, or none when it is absent; false when it is there
// but not a string.
bool string_member(JsonObject* object, const char* name, std::optional<std::string>& out) {
  JsonNode* node = json_object_get_member(object, name);
  // An explicit null counts as absent and leaves `out` as it was.
  if (!node || JSON_NODE_HOLDS_NULL(node)) return true;
  if (!JSON_NODE_HOLDS_VALUE(node) || json_node_get_value_type(node) != G_TYPE_STRING) return false;
  const char* text = json_node_get_string(node);
  out = text ? std::string(text) : std::string();
  return true;
}

}  // namespace

Result<Release> parse_release(std::string_view json, std::string_view platform) {
  if (json.size() > kMaxReleaseBytes)
    return Error{"The update server's release description is larger than 1 MiB."};
  JsonParser* parser = json_parser_new_immutable();
  GError* error = nullptr;
  const bool parsed =
      json_parser_load_from_data(parser, json.data(), static_cast<gssize>(json.size()), &error);
  if (error) g_error_free(error);
  Result<Release> result = Error{kBad};
  JsonNode* root = parsed ? json_parser_get_root(parser) : nullptr;
  if (root && JSON_NODE_HOLDS_OBJECT(root)) {
    JsonObject* top = json_node_get_object(root);
    Release release;
    std::optional<std::string> version;
    bool ok = string_member(top, "version", version) && version &&
              string_member(top, "notes", release.notes);
    JsonNode* platforms = ok ? json_object_get_member(top, "platforms") : nullptr;
    // Unlike a string member, an explicit null is refused here: it is a node, but not an object.
    if (ok && platforms && !JSON_NODE_HOLDS_OBJECT(platforms)) ok = false;
    if (ok && platforms) {
      // json-glib needs a terminated string, which a view does not promise.
      const std::string key(platform);
      JsonNode* entry = json_object_get_member(json_node_get_object(platforms), key.c_str());
      if (entry && JSON_NODE_HOLDS_OBJECT(entry)) {
        std::optional<std::string> url, signature;
        JsonObject* e = json_node_get_object(entry);
        ok = string_member(e, "url", url) && string_member(e, "signature", signature);
        // An entry lacking either string gives no asset, yet the release still parses.
        if (ok && url && signature) release.asset = Asset{*url, *signature};
      } else if (entry) {
        ok = false;
      }
    }
    if (ok) {
      release.version = *version;
      result = std::move(release);
    }
  }
  g_object_unref(parser);
  return result;
}

}  // namespace desktop::update
