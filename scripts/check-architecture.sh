#!/usr/bin/env bash
# Holds the library table of docs/architecture.md to the build: every `tunsel_library` target
# has one row and every row one target, in the folder the row names; a row's "depends on"
# lists exactly the project libraries of the target's DEPS and PRIVATE_DEPS; and no library's
# sources or public headers include a header of a library it does not depend on (directly or
# through those it depends on).
#   scripts/check-architecture.sh
set -euo pipefail
cd "$(dirname "$0")/.."
python3 - <<'PY'
import os, re, subprocess, sys

failures = []

# The build: tunsel_library(NAME DEPS ... PRIVATE_DEPS ... TEST_DEPS ...) in each CMakeLists.txt.
cmake = {}
def files(*patterns):
    # Tracked files and new ones not yet added, so that a library is seen before its commit.
    listed = subprocess.run(["git", "ls-files", "--cached", "--others", "--exclude-standard",
                             *patterns], capture_output=True, text=True, check=True).stdout
    return [p for p in listed.split("\n") if p and os.path.isfile(p)]

for path in files("*CMakeLists.txt"):
    text = re.sub(r"#[^\n]*", "", open(path, encoding="utf-8").read())
    for call in re.finditer(r"\btunsel_library\(([^)]*)\)", text):
        words = call.group(1).split()
        name, deps, section = words[0], set(), None
        for word in words[1:]:
            if word in ("DEPS", "PRIVATE_DEPS", "TEST_DEPS"):
                section = word
            elif section in ("DEPS", "PRIVATE_DEPS"):
                deps.add(word)
        cmake[name] = {"folder": os.path.dirname(path), "deps": deps}

# The map: the rows of the table under "## Libraries", whose first cell is the target.
rows = {}
in_table = False
for line in open("docs/architecture.md", encoding="utf-8"):
    if line.startswith("## "):
        in_table = line.strip() == "## Libraries"
        continue
    if not in_table or not line.startswith("| `"):
        continue
    cells = [c.strip() for c in line.strip().strip("|").split("|")]
    if len(cells) < 5:
        failures.append(f"library table: a row without its five cells: {line.strip()}")
        continue
    target = cells[0].strip("`")
    folder = cells[1].strip("`").rstrip("/")
    deps = set(re.findall(r"`([^`]+)`", cells[4]))
    if target in rows:
        failures.append(f"library table: {target} has two rows")
    rows[target] = {"folder": folder, "deps": deps}

for name in sorted(set(cmake) - set(rows)):
    failures.append(f"library table: no row for the library {name} ({cmake[name]['folder']})")
for name in sorted(set(rows) - set(cmake)):
    failures.append(f"library table: the row {name} names no tunsel_library target")
for name in sorted(set(cmake) & set(rows)):
    if rows[name]["folder"] != cmake[name]["folder"]:
        failures.append(f"library table: {name} is in {cmake[name]['folder']}, "
                        f"the row says {rows[name]['folder']}")
    ours = {d for d in cmake[name]["deps"] if d in cmake}
    if rows[name]["deps"] != ours:
        failures.append(f"library table: {name} depends on {sorted(ours) or 'nothing'} in the "
                        f"build, the row says {sorted(rows[name]['deps']) or 'nothing'}")

# The include graph. A library's public headers are include/<prefix>/...; a prefix is the
# first folder under include/, or its first two for platform/<name>/.
owner = {}
for name, lib in cmake.items():
    include = os.path.join(lib["folder"], "include")
    if not os.path.isdir(include):
        continue
    for top in os.listdir(include):
        if top == "platform":
            for sub in os.listdir(os.path.join(include, top)):
                owner[f"{top}/{sub}/"] = name
        elif os.path.isdir(os.path.join(include, top)):
            owner[f"{top}/"] = name

def reach(name):
    seen, todo = set(), [name]
    while todo:
        for dep in cmake[todo.pop()]["deps"]:
            if dep in cmake and dep not in seen:
                seen.add(dep)
                todo.append(dep)
    return seen

include_line = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
sources = files("*.h", "*.cpp")
folders = sorted(((lib["folder"], name) for name, lib in cmake.items()), key=lambda f: -len(f[0]))
for path in sources:
    home = next((name for folder, name in folders if path.startswith(folder + "/")), None)
    if home is None:
        continue
    part = path[len(cmake[home]["folder"]) + 1:].split("/")[0]
    if part not in ("include", "src"):
        continue  # tests may borrow another library's test helpers
    allowed = reach(home) | {home}
    for number, line in enumerate(open(path, encoding="utf-8", errors="replace"), 1):
        m = include_line.match(line)
        if not m:
            continue
        target = next((lib for prefix, lib in owner.items() if m.group(1).startswith(prefix)), None)
        if target is not None and target not in allowed:
            failures.append(f"{path}:{number}: {home} includes {m.group(1)} of {target}, "
                            f"which it does not depend on")

if failures:
    print("\n".join(failures))
    print(f"architecture check: {len(failures)} problem(s)")
    sys.exit(1)
print(f"architecture check: {len(cmake)} libraries, each with its row and its includes")
PY
