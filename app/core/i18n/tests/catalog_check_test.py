#!/usr/bin/env python3
"""The catalogue check of the build: the shipped catalogues pass, and each kind of fault
in a copy of them fails with a message naming it.

Usage: catalog_check_test.py embed_catalogs.py CATALOG_DIR
"""

import json
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

script, catalog_dir = sys.argv[1], Path(sys.argv[2])
CODES = ["en", "pl", "uk", "de", "cs", "sk", "fr"]
failures = []


def run(folder):
    return subprocess.run([sys.executable, script, str(folder), "-"],
                          capture_output=True, text=True)


def load(folder, code):
    return list(json.loads((folder / f"{code}.json").read_text(encoding="utf-8")).items())


def save(folder, code, pairs):
    text = json.dumps(dict(pairs), ensure_ascii=False, indent=2) + "\n"
    (folder / f"{code}.json").write_text(text, encoding="utf-8")


shipped = run(catalog_dir)
if shipped.returncode != 0:
    failures.append(f"the shipped catalogues fail: {shipped.stderr}")


def find(pairs, key):
    return next(i for i, (k, _) in enumerate(pairs) if k == key)


def swap_two(pairs):
    pairs[3], pairs[4] = pairs[4], pairs[3]


def drop_key(pairs):
    del pairs[find(pairs, "Settings")]


def set_text(key, text):
    def change(pairs):
        pairs[find(pairs, key)] = (key, text)
    return change


cases = [
    ("swapped keys", "pl", swap_two, "keys differ"),
    ("dropped key", "de", drop_key, "keys differ"),
    ("lost placeholder", "pl", set_text("Page {0}", "Strona"), "placeholders"),
    ("reordered placeholders", "pl",
     set_text("Saved files: {0}. {1} – {2}.", "Zapisane pliki: {0}. {2} – {1}."), "placeholders"),
    ("translated product name", "pl",
     set_text("Open with Tunsel", "Otwórz w programie"), "product name"),
    ("empty text", "fr", set_text("Settings", ""), "empty text"),
    ("English differs", "en", set_text("Settings", "Preferences"), "differs from its key"),
]

with tempfile.TemporaryDirectory() as temp:
    for name, code, change, expected in cases:
        folder = Path(temp) / name.replace(" ", "-")
        shutil.copytree(catalog_dir, folder)
        pairs = load(folder, code)
        change(pairs)
        save(folder, code, pairs)
        result = run(folder)
        if result.returncode == 0 or expected not in result.stderr:
            failures.append(f"{name}: exit {result.returncode}, {result.stderr!r}")

    folder = Path(temp) / "duplicate"
    shutil.copytree(catalog_dir, folder)
    text = (folder / "cs.json").read_text(encoding="utf-8")
    text = text.replace('{\n', '{\n  "Settings": "Nastavení",\n', 1)
    (folder / "cs.json").write_text(text, encoding="utf-8")
    result = run(folder)
    if result.returncode == 0 or "duplicate key" not in result.stderr:
        failures.append(f"duplicate: exit {result.returncode}, {result.stderr!r}")

    folder = Path(temp) / "layout"
    shutil.copytree(catalog_dir, folder)
    pairs = load(folder, "sk")
    (folder / "sk.json").write_text(json.dumps(dict(pairs), ensure_ascii=False), encoding="utf-8")
    result = run(folder)
    if result.returncode == 0 or "pretty form" not in result.stderr:
        failures.append(f"layout: exit {result.returncode}, {result.stderr!r}")

    folder = Path(temp) / "missing"
    shutil.copytree(catalog_dir, folder)
    (folder / "uk.json").unlink()
    result = run(folder)
    if result.returncode == 0 or "uk.json: missing" not in result.stderr:
        failures.append(f"missing file: exit {result.returncode}, {result.stderr!r}")

for failure in failures:
    print(failure, file=sys.stderr)
sys.exit(1 if failures else 0)
