#!/usr/bin/env bash
# End-to-end test of `tunsel-dev inspect` on the inspector's fixture: an image with the ppi
# and object number of pdfimages -list, an image mask only where its sample paints, a
# clipped fill only inside its clip, a stroke in a scaled space, a knockout group before its
# children, white overprint, an overprinting die line above its fill, every key present with
# nulls, and the refusals of a radius not above 0 and of a point off the page.
. "$(dirname "$0")/test_prelude.sh"
pdf="$src/libs/tunsel/tests/fixtures/inspect/objects.pdf"

at() {  # name, page, x, y, extra args...
  local name="$1" page="$2" x="$3" y="$4"; shift 4
  "$dev" inspect "$pdf" --page "$page" --x "$x" --y "$y" "$@" > "$tmp/$name.json" \
    || fail "inspect $name failed"
}
at image 1 65 25
at mask-on 1 110 110
at mask-off 1 130 110
at clip-in 2 75 75
at clip-out 2 150 150
at stroke 3 40 100.9 --radius 0.05
at group 4 100 100
at white0 5 25 25
at white1 5 75 25
at plain 5 125 25
at die 6 100 100
pdfimages -list "$pdf" > "$tmp/images.txt" || fail "pdfimages failed"

"$py" - "$tmp" <<'PY' || fail "inspect check failed"
import json, os, sys
tmp = sys.argv[1]
def objects(name):
    d = json.load(open(os.path.join(tmp, name + ".json")))
    assert list(d) == ["schema", "tunsel_version", "file", "page", "x", "y", "radius",
                       "width_pt", "height_pt", "colorants", "objects", "warnings"], list(d)
    assert d["schema"] == "tunsel.inspect/1"
    for o in d["objects"]:
        assert list(o) == ["kind", "depth", "bbox_pt", "inks", "overprint", "white_overprint",
                           "opacity", "blend_mode", "soft_mask", "stroke_width_pt", "image",
                           "group"], list(o)
    return d["objects"]
rows = [l.split() for l in open(os.path.join(tmp, "images.txt")).readlines()[2:]]
listed = {r[2]: r for r in rows}  # by type: image, stencil

image, = objects("image")
assert image["kind"] == "image" and image["bbox_pt"] == [20.0, 20.0, 72.0, 36.0], image
assert list(image["image"]) == ["width", "height", "ppi_x", "ppi_y", "object", "alpha"]
assert image["image"]["object"] == listed["image"][10] + " " + listed["image"][11] + " R", image
assert image["image"]["ppi_x"] == float(listed["image"][12]) == image["image"]["ppi_y"], image
assert image["image"]["alpha"] is None and image["stroke_width_pt"] is None
assert image["group"] is None and image["soft_mask"] is None

mask, = objects("mask-on")
assert mask["kind"] == "image-mask" and mask["image"]["object"] is None, mask
assert mask["image"]["width"] == int(listed["stencil"][3]), mask
assert objects("mask-off") == []

clip, = objects("clip-in")
assert clip["kind"] == "fill" and clip["bbox_pt"] == [50.0, 50.0, 50.0, 50.0], clip
assert clip["image"] is None and clip["stroke_width_pt"] is None
assert objects("clip-out") == []

stroke, = objects("stroke")
assert stroke["kind"] == "stroke" and stroke["stroke_width_pt"] == 2.0, stroke
assert stroke["bbox_pt"] == [20.0, 99.0, 50.0, 2.0], stroke

group = objects("group")
assert [(o["kind"], o["depth"]) for o in group] == [("group", 0), ("fill", 1), ("fill", 1)]
assert group[0]["group"] == {"isolated": False, "knockout": True}, group[0]
assert group[0]["inks"] == [] and group[0]["overprint"] is False
assert group[1]["opacity"] == 0.5 and group[1]["inks"][1] == {"name": "Magenta", "value": 1.0}

for name, want in (("white0", True), ("white1", True), ("plain", False)):
    o, = objects(name)
    assert (o["overprint"], o["white_overprint"]) == (want, want), (name, o)

die, fill = objects("die")
assert die["kind"] == "stroke" and die["overprint"] and not die["white_overprint"], die
assert die["inks"] == [{"name": "DieCut", "value": 1.0}], die
assert fill["kind"] == "fill" and not fill["overprint"], fill
PY

expect_error() {  # code, message part, args...
  local code="$1" message="$2"; shift 2
  if "$dev" inspect "$pdf" "$@" > /dev/null 2> "$tmp/err"; then fail "$* succeeded"; fi
  grep -q "\"code\": \"$code\"" "$tmp/err" || fail "$* did not fail with $code: $(cat "$tmp/err")"
  grep -qF -- "$message" "$tmp/err" || fail "$*: the message is not '$message': $(cat "$tmp/err")"
}
expect_error invalid-option "the radius must be above 0 (points), not 0" \
  --page 1 --x 10 --y 10 --radius 0
expect_error invalid-option "the radius must be above 0 (points), not -1" \
  --page 1 --x 10 --y 10 --radius -1
expect_error invalid-option "the point 200.5, 10 is outside the page (200.0 x 200.0 pt)" \
  --page 1 --x 200.5 --y 10
expect_error invalid-option "give X,Y in points from the top-left corner of the page" \
  --page 1 --x 10 --y -1
expect_error page-range "page 7 does not exist (the file has 6 pages)" --page 7 --x 1 --y 1
expect_error invalid-option "--y Y is required" --page 1 --x 1
echo "inspect: OK"
