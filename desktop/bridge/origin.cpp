/*
 * Holds page origins and navigations to the one configured origin.
 */
#include "bridge/origin.h"

#include "config.h"

namespace desktop {

bool origin_allowed(std::string_view origin) { return origin == config::kPageOrigin; }

bool navigation_allowed(std::string_view uri) {
  if (uri == "about:blank" || uri == "about:srcdoc") return true;
  // Without the slash test, a longer host name beginning with the origin would pass.
  return uri.size() > config::kPageOrigin.size() && uri.starts_with(config::kPageOrigin) &&
         uri[config::kPageOrigin.size()] == '/';
}

Reply foreign_origin_reply() { return endpoint_reply(403); }

}  // namespace desktop
