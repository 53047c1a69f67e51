#!/usr/bin/env bash
# The official MCP TypeScript SDK (pinned by mcp_sdk/package-lock.json) against mcp-serve: it
# connects, sees the server's name and protocol version, lists the 17 tools in catalogue
# order, and calls pdf_info (checked against pdfinfo) and render_separations (every plane
# checked against Ghostscript's tiffsep); with a wrong token its connect fails with the 401
# refusal. The SDK is installed once with `npm ci` into the build tree, next to the driver.
. "$(dirname "$0")/test_prelude.sh"
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$tmp"' EXIT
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

pdf="$src/libs/tunsel/tests/fixtures/sep/spot-flat.pdf"
# The catalogue as the driver prints it; the library's tests hold it against the expected one.
golden="$tmp/tool_list.json"
"$dev" tool --list >"$golden" || fail "tool --list"
pdfinfo -l 1000 "$pdf" >"$tmp/pdfinfo.txt"
# A die line in a layer named like one: the server's answer must be the driver's.
python3 "$(dirname "$0")/one_page_pdf.py" "$tmp/cut.pdf" "0 0 200 200" \
  "0 0 9 9 re S /OC /CutContour BDC 10 10 100 100 re S EMC"
"$dev" tool find_cut_lines "{\"path\": \"$tmp/cut.pdf\"}" >"$tmp/cut-driver.json" ||
  fail "tool find_cut_lines"
calls="$(python3 -c '
import json, sys
pdf, out, cut = sys.argv[1], sys.argv[2], sys.argv[3]
print(json.dumps([
    {"name": "pdf_info", "arguments": {"path": pdf}},
    {"name": "render_separations", "arguments": {"path": pdf, "out_dir": out, "dpi": 150}},
    {"name": "pdf_info", "arguments": {"path": pdf + ".none"}},
    {"name": "no_such_tool", "arguments": {}},
    {"name": "find_cut_lines", "arguments": {"path": cut}},
]))' "$pdf" "$tmp/sep" "$tmp/cut.pdf")"

start_server server "$tmp/settings"
node "$client/client.mjs" "$url" "$auth" "$calls" >"$tmp/sdk.json" || fail "the SDK client failed"
python3 - "$tmp/sdk.json" "$golden" "$tmp/pdfinfo.txt" "$tmp/sep" "$tmp/cut-driver.json" <<'PY' || fail "SDK session: $(head -c 3000 "$tmp/sdk.json")"
import json, re, sys
d = json.load(open(sys.argv[1]))
golden = json.load(open(sys.argv[2]))["tools"]
info_text = open(sys.argv[3]).read()
assert d["server"] == {"name": "tunsel", "title": "Tunsel", "version": "0.1.0"}, d["server"]
assert d["protocol"] == "2025-06-18", d["protocol"]
assert d["instructions_length"] == 711, d["instructions_length"]
# The SDK's view of the catalogue: the 17 tools in catalogue order, each as advertised.
assert [t["name"] for t in d["tools"]] == [t["name"] for t in golden], [t["name"] for t in d["tools"]]
for seen, advertised in zip(d["tools"], golden):
    assert seen == advertised, (seen["name"], seen)

info, render, missing, unknown, cut = d["calls"]
assert info["isError"] is False, info
report = info["structuredContent"]
assert report["schema"] == "tunsel.info/1", report
pages = int(re.search(r"^Pages:\s*(\d+)", info_text, re.M).group(1))
assert report["page_count"] == pages, (report["page_count"], pages)
for page in report["pages"]:
    w, h = re.search(r"^Page\s+%d size:\s*([\d.]+) x ([\d.]+) pts" % page["page"], info_text, re.M).groups()
    assert abs(page["width_pt"] - float(w)) < 0.01 and abs(page["height_pt"] - float(h)) < 0.01, page

assert render["isError"] is False, render
report = render["structuredContent"]
assert report["schema"] == "tunsel.render/1" and report["out"] == sys.argv[4], report
with open(sys.argv[4] + "/planes.tsv", "w") as planes:
    for page in report["pages"]:
        for colorant in page["colorants"]:
            print(page["page"], colorant["file"], colorant["name"], sep="\t", file=planes)

assert missing["isError"] is True, missing
assert missing["structuredContent"]["error"]["code"] == "file-not-found", missing
assert "unknown tool: no_such_tool" in unknown["error"], unknown

driver = json.load(open(sys.argv[5]))
assert cut["isError"] is False, cut
assert cut["structuredContent"] == driver["structuredContent"], cut
assert cut["structuredContent"]["suggested"] == ["p1-o4"], cut
PY

# Every plane of the SDK's render against tiffsep at the same resolution: within 2/255 of
# ink on average (both read as 1 - ink in ImageMagick).
if command -v gs >/dev/null; then
  gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffsep -r150 -sOutputFile="$tmp/gs-p%d.tif" "$pdf"
  [ -s "$tmp/sep/planes.tsv" ] || fail "the render listed no planes"
  while IFS=$'\t' read -r page file ink; do
    ours="$tmp/sep/page-$page/$file"
    theirs="$tmp/gs-p$page($ink).tif"
    [ -f "$ours" ] || fail "render_separations wrote no $file for page $page"
    [ -f "$theirs" ] || fail "tiffsep made no plane for $ink"
    err="$({ compare -metric MAE "$ours" "$theirs" null: 2>&1 || true; } | sed -n 's/.*(\(.*\)).*/\1/p')"
    awk -v e="$err" 'BEGIN { exit !(e != "" && e <= 0.0078431) }' ||
      fail "page $page $ink differs from tiffsep by ${err:-?} on average (more than 2/255)"
  done <"$tmp/sep/planes.tsv"
else
  echo "SKIP: Ghostscript is not installed; planes not compared" >&2
fi

node "$client/client.mjs" "$url" "Bearer 0000" "[]" >"$tmp/wrong.json" || fail "the SDK client failed"
python3 - "$tmp/wrong.json" <<'PY' || fail "wrong token: $(cat "$tmp/wrong.json")"
import json, sys
d = json.load(open(sys.argv[1]))
assert d["connect_status"] == 401, d
assert '"data":{"code":"unauthorized"}' in d["connect_error"], d
PY
stop_server
pid=""
echo "mcp sdk: ok"
