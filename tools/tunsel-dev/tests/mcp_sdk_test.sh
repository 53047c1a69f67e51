#!/usr/bin/env bash
# The official MCP TypeScript SDK (pinned by mcp_sdk/package-lock.json) against mcp-serve: it
# connects, sees the server's name and protocol version, lists the tools and calls one; with
# a wrong token its connect fails with the 401 refusal. The SDK is installed once with
# `npm ci` into the build tree, next to the driver.
set -euo pipefail
dev="$1"
tmp="$(mktemp -d)"
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$(dirname "$0")/mcp_common.sh"
command -v node >/dev/null && command -v npm >/dev/null || fail "node and npm are needed (scripts/setup.sh)"

here="$(cd "$(dirname "$0")/mcp_sdk" && pwd)"
client="$(dirname "$dev")/mcp-sdk-client"
mkdir -p "$client"
if ! cmp -s "$here/package-lock.json" "$client/package-lock.json" || [ ! -d "$client/node_modules" ]; then
  cp "$here/package.json" "$here/package-lock.json" "$client/"
  (cd "$client" && npm ci --no-audit --no-fund --loglevel=error >/dev/null) ||
    fail "npm ci of the pinned SDK failed (is the npm registry reachable?)"
fi
cp "$here/client.mjs" "$client/"

pdf="$TUNSEL_SOURCE_DIR/libs/tunsel/tests/fixtures/text/helvetica-modes.pdf"
pages="$(pdfinfo "$pdf" | sed -n 's/^Pages: *//p')"

start_server server "$tmp/settings"
node "$client/client.mjs" "$url" "$auth" "$pdf" >"$tmp/sdk.json" || fail "the SDK client failed"
python3 - "$tmp/sdk.json" "$pages" <<'PY' || fail "SDK session: $(cat "$tmp/sdk.json")"
import json, sys
d = json.load(open(sys.argv[1]))
assert d["server"] == {"name": "tunsel", "title": "Tunsel", "version": "0.1.0"}, d["server"]
assert d["protocol"] == "2025-06-18", d["protocol"]
assert d["instructions_length"] == 711, d["instructions_length"]
assert d["tools"] == ["pdf_info", "wait", "fail"], d["tools"]
assert d["pdf_info_is_error"] is False and d["pdf_info"]["page_count"] == int(sys.argv[2]), d
assert d["missing_is_error"] is True, d
assert "unknown tool: no_such_tool" in d["unknown_tool_error"], d
PY

node "$client/client.mjs" "$url" "Bearer 0000" "$pdf" >"$tmp/wrong.json" || fail "the SDK client failed"
python3 - "$tmp/wrong.json" <<'PY' || fail "wrong token: $(cat "$tmp/wrong.json")"
import json, sys
d = json.load(open(sys.argv[1]))
assert d["connect_status"] == 401, d
assert '"data":{"code":"unauthorized"}' in d["connect_error"], d
PY
stop_server
pid=""
echo "mcp sdk: ok"
