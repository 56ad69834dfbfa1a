# Sourced by the scripts that run the page's tools (Vite, Vitest, TypeScript,
# the window runs): `page_node` puts first on PATH a Node those tools accept,
# with its npm. That is the system's when it is new enough (20.19 or later in
# 20, 22.12 or later); otherwise the one scripts/setup.sh installs from the npm
# registry into build/tools/node (Debian 12's own Node is 18).

page_node_tools="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/tools/node"

# True when the program NODE is a Node the page's tools accept.
page_node_accepts() {
  local version major minor
  version=$("$1" --version 2>/dev/null) || return 1
  [[ "$version" =~ ^v([0-9]+)\.([0-9]+)\. ]] || return 1
  major=${BASH_REMATCH[1]} minor=${BASH_REMATCH[2]}
  ((major == 20 && minor >= 19 || major == 22 && minor >= 12 || major > 22))
}

# True when the system's node (first on PATH) and its npm will do.
page_node_system() {
  command -v node >/dev/null && command -v npm >/dev/null && page_node_accepts node
}

page_node() {
  if page_node_system; then return 0; fi
  if page_node_accepts "$page_node_tools/bin/node" && [[ -x "$page_node_tools/bin/npm" ]]; then
    case ":$PATH:" in *":$page_node_tools/bin:"*) ;; *) PATH="$page_node_tools/bin:$PATH" ;; esac
    export PATH
    return 0
  fi
  echo "The page's tools need Node 20.19 or later (22.12 or later in 22); found" \
    "$(node --version 2>/dev/null || echo none) and nothing in $page_node_tools: run scripts/setup.sh." >&2
  return 1
}
