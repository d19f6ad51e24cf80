#!/usr/bin/env python3
"""Compiles the localization data into one C++ source.

Inputs: the key catalogue (one key a line, in table order), one JSON file per key area under the
tables folder ({"key": {"en": ..., "zh-Hans": ..., "zh-Hant": ..., "ja": ...}}) and the default
rule-name table ([[name, key], ...]). The build fails on a repeated key, a key outside the
catalogue or filed under another area, a missing or empty text, an unknown language, or texts of one
key whose printf-style conversions differ between languages.
"""
import argparse
import json
import re
import sys
from pathlib import Path

LANGUAGES = ["zh-Hans", "zh-Hant", "en", "ja"]
# The keys whose text exists in the three other languages only.
NO_ENGLISH = {
    "home.header.btn_guide", "home.header.subtitle", "home.health.btn_pause",
    "home.health.ready.badge", "home.health.ready.desc", "home.health.ready.title",
}

# The conversion grammar of the program's own formatter: %[N$][flags][width][.precision][length]conv
CONVERSION = re.compile(r"%(?:(\d+)\$)?[-+#0']*(\*|\d+)?(?:\.(\*|\d*))?[hlqztjL]*([@dDiuUxXoOfFeEgGaAcCsSp])")


def conversions(text):
    """The conversions of a text as a sorted list of (argument index, kind); "%%" is literal."""
    found = []
    i, nxt = 0, 1
    while i < len(text):
        if text[i] != "%":
            i += 1
            continue
        if text.startswith("%%", i):
            i += 2
            continue
        m = CONVERSION.match(text, i)
        if not m:
            i += 1
            continue
        position, width, precision, conv = m.groups()
        if width == "*":
            found.append((nxt, "*"))
            nxt += 1
        if precision == "*":
            found.append((nxt, "*"))
            nxt += 1
        kind = "d" if conv in "dDi" else conv
        if position is not None:
            found.append((int(position), kind))
        else:
            found.append((nxt, kind))
            nxt += 1
        i = m.end()
    return sorted(found)


def reject_duplicates(pairs):
    seen = {}
    for key, value in pairs:
        if key in seen:
            raise ValueError(f"repeated key '{key}'")
        seen[key] = value
    return seen


def cpp_literal(text):
    out = ['"']
    for ch in text:
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\t":
            out.append("\\t")
        elif ord(ch) < 0x20:
            out.append("\\%03o" % ord(ch))
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--catalogue", required=True, type=Path)
    parser.add_argument("--tables", required=True, type=Path)
    parser.add_argument("--rule-names", required=True, type=Path)
    parser.add_argument("--output", required=True, type=Path)
    args = parser.parse_args()

    errors = []
    catalogue = [line.strip() for line in args.catalogue.read_text(encoding="utf-8").splitlines() if line.strip()]
    if len(set(catalogue)) != len(catalogue):
        errors.append(f"{args.catalogue}: repeated key in the catalogue")
    known = set(catalogue)

    texts = {}
    for path in sorted(args.tables.glob("*.json")):
        area = path.stem
        try:
            entries = json.loads(path.read_text(encoding="utf-8"), object_pairs_hook=reject_duplicates)
        except ValueError as error:
            errors.append(f"{path}: {error}")
            continue
        if not isinstance(entries, dict):
            errors.append(f"{path}: not an object of keys")
            continue
        for key, by_language in entries.items():
            where = f"{path.name}: {key}"
            if key not in known:
                errors.append(f"{where}: not in the key catalogue")
                continue
            if key.split(".")[0] != area:
                errors.append(f"{where}: belongs in {key.split('.')[0]}.json")
                continue
            if key in texts:
                errors.append(f"{where}: repeated key")
                continue
            if not isinstance(by_language, dict):
                errors.append(f"{where}: not an object of languages")
                continue
            wanted = [l for l in LANGUAGES if not (l == "en" and key in NO_ENGLISH)]
            for language in by_language:
                if language not in wanted:
                    errors.append(f"{where}: unexpected language '{language}'")
            reference = None
            for language in wanted:
                text = by_language.get(language)
                if not isinstance(text, str) or not text:
                    errors.append(f"{where}: missing or empty {language} text")
                    continue
                shape = conversions(text)
                if reference is None:
                    reference = (language, shape)
                elif shape != reference[1]:
                    errors.append(f"{where}: conversions of {language} {shape} differ from {reference[0]} {reference[1]}")
            texts[key] = by_language

    rule_names = []
    try:
        pairs = json.loads(args.rule_names.read_text(encoding="utf-8"))
        seen = set()
        for name, key in pairs:
            if name in seen:
                errors.append(f"{args.rule_names.name}: repeated rule name '{name}'")
            seen.add(name)
            if key not in known:
                errors.append(f"{args.rule_names.name}: '{key}' is not in the key catalogue")
            rule_names.append((name, key))
    except (ValueError, TypeError) as error:
        errors.append(f"{args.rule_names}: {error}")

    if errors:
        for error in errors:
            print(f"localization: {error}", file=sys.stderr)
        sys.exit(1)

    # One block holds every string once; the tables hold (place, size) pairs into it.
    block = []
    places = {}
    block_size = 0

    def place(text):
        nonlocal block_size
        if text not in places:
            places[text] = (block_size, len(text.encode("utf-8")))
            block.append(text)
            block_size += len(text.encode("utf-8"))
        return "{%d, %d}" % places[text]

    # The keys side by side, then each language's texts side by side: building one language's
    # dictionary reads the keys and none of the other languages' texts.
    for key in catalogue:
        if key in texts:
            place(key)
    names = {"zh-Hans": "zhHans", "zh-Hant": "zhHant", "en": "en", "ja": "ja"}
    tables = []
    for language in LANGUAGES:
        rows = [(key, texts[key][language]) for key in catalogue if key in texts and language in texts[key]]
        tables.append((names[language], [f"    {{{place(k)}, {place(t)}}}," for k, t in rows]))
    rule_rows = [f"    {{{place(n)}, {place(k)}}}," for n, k in rule_names]
    default_texts = []
    for _, key in rule_names:
        for language in LANGUAGES:
            text = texts.get(key, {}).get(language)
            if text is not None and text not in default_texts:
                default_texts.append(text)
    default_rows = [f"    {place(t)}," for t in default_texts]

    lines = [
        "// Generated from Resources/Localization by cmake/compile_localization.py. Do not edit.",
        '#include "MorvaneCore/Foundation/Localization/LocalizationTables.hpp"',
        "",
        "#include <array>",
        "",
        "namespace morvane::LocalizationTables {",
        "",
        f"// {block_size} bytes.",
        "extern const char textBlock[] =",
    ]
    lines += [f"    {cpp_literal(text)}" for text in block] or ['    ""']
    lines[-1] += ";"
    lines.append("// The places below count the bytes the build wrote; the compiler must have made the same.")
    lines.append(f"static_assert(sizeof(textBlock) == {block_size + 1});")
    lines.append("")
    lines.append("namespace {")
    for name, rows in tables:
        lines.append(f"constexpr std::array<TextPair, {len(rows)}> {name}Table{{{{")
        lines += rows
        lines.append("}};")
    lines.append(f"constexpr std::array<RuleNamePair, {len(rule_rows)}> ruleNameTable{{{{")
    lines += rule_rows
    lines.append("}};")
    lines.append(f"constexpr std::array<TextPlace, {len(default_rows)}> ruleNameTextTable{{{{")
    lines += default_rows
    lines.append("}};")
    lines.append("} // namespace")
    lines.append("")
    for language in LANGUAGES:
        n = names[language]
        lines.append(f"std::span<const TextPair> {n}Pairs() {{ return {n}Table; }}")
    lines.append("std::span<const RuleNamePair> defaultRuleNamePairs() { return ruleNameTable; }")
    lines.append("std::span<const TextPlace> defaultRuleNameTexts() { return ruleNameTextTable; }")
    lines.append("")
    lines.append("} // namespace morvane::LocalizationTables")
    content = "\n".join(lines) + "\n"
    args.output.parent.mkdir(parents=True, exist_ok=True)
    args.output.write_text(content, encoding="utf-8")


if __name__ == "__main__":
    main()
