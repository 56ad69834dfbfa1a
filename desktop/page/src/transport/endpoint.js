// The one place that knows the engine endpoints' addresses. In the desktop
// program on Linux the page is served from its own custom scheme and each
// endpoint is a scheme of its own; where the page is served over http the
// endpoints are hosts below localhost.
/**
 * @param {"engine" | "preflop" | "threeway"} endpoint
 * @returns {string}
 */
export function endpointAddress(endpoint) {
  const http = location.protocol === "http:" || location.protocol === "https:";
  return http ? `http://${endpoint}.localhost/` : `${endpoint}://localhost/`;
}
