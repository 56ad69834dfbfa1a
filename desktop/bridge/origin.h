#pragma once
// The web view serves only the app's own page: the endpoints answer requests
// from its origin alone and the view never navigates anywhere else.

#include <string_view>

#include "bridge/reply.h"

namespace desktop {

// True for the "Origin" header of a request from the app's own page. A
// request without one (empty) is refused: every request the page makes to
// an endpoint is cross-origin and so carries it.
bool origin_allowed(std::string_view origin);

// True for an address the web view may show in any of its frames.
bool navigation_allowed(std::string_view uri);

// The answer to an endpoint request from any other origin.
Reply foreign_origin_reply();

}  // namespace desktop
