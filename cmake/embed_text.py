#!/usr/bin/env python3
"""Compiles a text file into a C++ source as a std::string_view.

Usage: embed_text.py --input FILE --namespace NS --name NAME --output OUT.cpp [--json]
With --json the build fails when the file is not valid JSON, so a broken hand edit never ships.
"""
import argparse
import json
import sys
from pathlib import Path


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--input", required=True)
    parser.add_argument("--namespace", required=True)
    parser.add_argument("--name", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--json", action="store_true")
    args = parser.parse_args()
    data = Path(args.input).read_bytes()
    if args.json:
        try:
            json.loads(data.decode("utf-8"))
        except (UnicodeDecodeError, json.JSONDecodeError) as error:
            sys.exit(f"{args.input}: not valid JSON: {error}")
    rows = []
    for start in range(0, len(data), 20):
        rows.append('    "' + "".join(f"\\x{b:02x}" for b in data[start:start + 20]) + '"')
    body = "\n".join(rows)
    text = f"""// Generated from {Path(args.input).name}; edit that file, not this one.
#include <string_view>

namespace {args.namespace} {{
namespace {{
// Every byte escaped, so that no text of the file can end the literal.
const char bytes[] =
{body};
}} // namespace
extern const std::string_view {args.name};
const std::string_view {args.name}(bytes, sizeof(bytes) - 1);
}} // namespace {args.namespace}
"""
    out = Path(args.output)
    if not out.exists() or out.read_text() != text:
        out.write_text(text)


if __name__ == "__main__":
    main()
