#!/usr/bin/env python3
"""Checks the translation catalogues and writes them as a C++ header.

Usage: embed_catalogs.py CATALOG_DIR OUTPUT.h   (OUTPUT "-" checks only)

The English catalogue is the key list: every value equals its key. Every other catalogue
must hold the same keys in the same order, each value a non-empty string that keeps the
placeholders of its key in the same order and the product name as written. Each file must
be exactly the two-space pretty form that json.dumps writes, so a diff shows one line per
changed text. Any fault is printed with the file and key, and the script exits with 1.
"""

import json
import re
import sys
from pathlib import Path

# Catalogue order of the program: index 0 is English.
CODES = ["en", "pl", "uk", "de", "cs", "sk", "fr"]
PLACEHOLDER = re.compile(r"\{\+?[0-9]+\}")
PRODUCT = "Tunsel"


def read_catalog(path, faults):
    text = path.read_text(encoding="utf-8")

    def no_duplicates(pairs):
        seen = set()
        for key, _ in pairs:
            if key in seen:
                faults.append(f"{path.name}: duplicate key {key!r}")
            seen.add(key)
        return pairs

    try:
        pairs = json.loads(text, object_pairs_hook=no_duplicates)
    except json.JSONDecodeError as error:
        faults.append(f"{path.name}: not valid JSON: {error}")
        return []
    if not isinstance(pairs, list):
        faults.append(f"{path.name}: the document is not an object")
        return []
    for key, value in pairs:
        if not isinstance(value, str):
            faults.append(f"{path.name}: the value of {key!r} is not a string")
    canonical = json.dumps(dict(pairs), ensure_ascii=False, indent=2) + "\n"
    if text != canonical:
        faults.append(f"{path.name}: not in the two-space pretty form")
    return pairs


def check(catalogs, faults):
    english = catalogs["en"]
    keys = [key for key, _ in english]
    for key, value in english:
        if value != key:
            faults.append(f"en.json: the value of {key!r} differs from its key")
    for code in CODES[1:]:
        pairs = catalogs[code]
        found = [key for key, _ in pairs]
        if found != keys:
            missing = [k for k in keys if k not in set(found)]
            extra = [k for k in found if k not in set(keys)]
            where = next((i for i, (a, b) in enumerate(zip(found, keys)) if a != b),
                         min(len(found), len(keys)))
            faults.append(f"{code}.json: keys differ from en.json at position {where}"
                          f" (missing {missing[:3]}, extra {extra[:3]})")
            continue
        for key, value in pairs:
            if not isinstance(value, str):
                continue
            if not value.strip():
                faults.append(f"{code}.json: empty text for {key!r}")
            if PLACEHOLDER.findall(value) != PLACEHOLDER.findall(key):
                faults.append(f"{code}.json: placeholders of {key!r} differ: {value!r}")
            if key.startswith(" ") != value.startswith(" "):
                faults.append(f"{code}.json: the leading space of {key!r} differs: {value!r}")
            if key.count(PRODUCT) != value.count(PRODUCT):
                faults.append(f"{code}.json: the product name of {key!r} differs: {value!r}")
    return keys


def cpp_literal(text):
    out = []
    for byte in text.encode("utf-8"):
        char = chr(byte)
        if char == "\\":
            out.append("\\\\")
        elif char == '"':
            out.append('\\"')
        elif byte < 0x20 or byte == 0x7F or byte >= 0x80:
            out.append(f"\\{byte:03o}")
        else:
            out.append(char)
    return '"' + "".join(out) + '"'


def write_header(path, keys, catalogs):
    count = len(keys)
    order = sorted(range(count), key=lambda i: keys[i].encode("utf-8"))
    lines = [
        "// Written by app/i18n/embed_catalogs.py from app/i18n/catalog/*.json; do not edit.",
        "#pragma once",
        "",
        "#include <array>",
        "#include <cstddef>",
        "#include <cstdint>",
        "#include <string_view>",
        "",
        "namespace tunsel::i18n::detail {",
        "",
        "using namespace std::string_view_literals;",
        "",
        f"inline constexpr std::size_t kCatalogCount = {len(CODES)};",
        f"inline constexpr std::size_t kCatalogKeyCount = {count};",
        "",
        "// The texts of each catalogue (en, pl, uk, de, cs, sk, fr), in the order of the keys.",
        "inline constexpr std::array<std::array<std::string_view, kCatalogKeyCount>,"
        " kCatalogCount> kCatalogTexts = {{",
    ]
    for code in CODES:
        lines.append(f"    // {code}")
        lines.append("    {{")
        for _, value in catalogs[code]:
            lines.append(f"        {cpp_literal(value)}sv,")
        lines.append("    }},")
    lines.append("}};")
    lines.append("")
    lines.append("// Key positions sorted by the bytes of the English key, for binary search.")
    lines.append("inline constexpr std::array<std::uint16_t, kCatalogKeyCount> kKeysInByteOrder = {{")
    for start in range(0, count, 16):
        lines.append("    " + ", ".join(str(i) for i in order[start:start + 16]) + ",")
    lines.append("}};")
    lines.append("")
    lines.append("}  // namespace tunsel::i18n::detail")
    text = "\n".join(lines) + "\n"
    if not path.exists() or path.read_text(encoding="utf-8") != text:
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")


def main(argv):
    if len(argv) != 3:
        print("usage: embed_catalogs.py CATALOG_DIR OUTPUT.h|-", file=sys.stderr)
        return 2
    folder = Path(argv[1])
    faults = []
    catalogs = {}
    for code in CODES:
        path = folder / f"{code}.json"
        if not path.is_file():
            faults.append(f"{code}.json: missing")
            catalogs[code] = []
            continue
        catalogs[code] = read_catalog(path, faults)
    keys = check(catalogs, faults) if not faults else []
    if faults:
        for fault in faults:
            print(f"catalogue check failed: {fault}", file=sys.stderr)
        return 1
    if argv[2] != "-":
        write_header(Path(argv[2]), keys, catalogs)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
