#!/usr/bin/env bash
# End-to-end test of the "tunsel.preview/1" report of `tunsel-dev preview`: the warnings view
# finds white overprint ("risk") before overprint ("info"), a rich-black page finds rich
# black, the total-ink view of a 400 % page says so in its finding and fills the total-ink
# keys (null in the other views), a plane view is named by its colorant, and the resolution
# is lowered to keep the image near the pixel budget.
. "$(dirname "$0")/test_prelude.sh"
fixtures="$src/libs/tunsel/tests/fixtures/reports"
preview() {  # name, file, args...
  local name="$1" file="$2"; shift 2
  "$dev" preview "$fixtures/$file" --page 1 --dpi 150 --out "$tmp/$name.png" "$@" \
    > "$tmp/$name.json" || fail "preview $name failed"
}
preview warnings white-op.pdf --view warnings
preview rich rich-black.pdf --view warnings
preview total ink-levels.pdf --view total-ink
preview composite white-op.pdf --view composite
preview gold spots.pdf --view Gold
preview small ink-levels.pdf --view composite --max-pixels 15000

"$py" - "$tmp" <<'PY' || fail "preview report check failed"
import json, os, sys
tmp = sys.argv[1]
def report(name):
    d = json.load(open(os.path.join(tmp, name + ".json")))
    assert list(d) == ["schema", "tunsel_version", "file", "page", "view", "dpi", "width",
                       "height", "out", "region_pt", "colorants", "warnings", "overprint",
                       "hidden", "total_ink_limit", "max_total_ink", "area_over_limit",
                       "findings"], list(d)
    assert d["schema"] == "tunsel.preview/1" and d["out"] == os.path.join(tmp, name + ".png")
    assert all(list(f) == ["code", "severity", "area", "message"] for f in d["findings"])
    return d

w = report("warnings")
assert w["view"] == "warnings" and w["region_pt"] is None and w["hidden"] == [], w
assert [(f["code"], f["severity"]) for f in w["findings"]] == [
    ("white-overprint", "risk"), ("overprint", "info")], w["findings"]
assert abs(w["findings"][0]["area"] - 3600 / 34560) < 0.002, w["findings"]
assert abs(w["findings"][1]["area"] - 7200 / 34560) < 0.002, w["findings"]
assert w["findings"][0]["message"] == "White objects overprint and can disappear in print."
assert w["total_ink_limit"] is None and w["max_total_ink"] is None
assert w["area_over_limit"] is None

r = report("rich")
assert [f["code"] for f in r["findings"]] == ["rich-black"], r["findings"]
assert r["findings"][0]["message"].startswith("Rich black: 100% or more black with cyan, "), r

t = report("total")
assert t["view"] == "total-ink" and t["total_ink_limit"] == 3.0, t
assert t["max_total_ink"] == 4.0 and t["area_over_limit"] == 0.75, t
f, = t["findings"]
assert (f["code"], f["severity"], f["area"]) == ("total-ink-over-limit", "warning", 0.75), f
assert f["message"] == ("The total ink is above 300% (the highest is 400%). The ink can set "
                        "off or dry slowly there."), f

c = report("composite")
assert c["view"] == "composite" and c["findings"] == [] and c["width"] == 500, c
assert c["colorants"] == ["Cyan", "Magenta", "Yellow", "Black"] and c["dpi"] == 150.0, c

g = report("gold")
assert g["view"] == "Gold" and g["colorants"][4:] == ["Gold", "Silver"], g

s = report("small")
# 150 dpi would give 150000 pixels: the resolution is scaled by the root of the share.
assert abs(s["dpi"] - 150 * (15000 / 150000) ** 0.5 * 0.999) < 1e-9 and s["width"] == 158, s
PY
echo "preview report: OK"
