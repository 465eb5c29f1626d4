#!/usr/bin/env python3
"""Turns the translators' catalogue sources into the C++ tables of the catalogue.

Run it by hand after editing a source in strings/translations/ and commit the
source together with what it writes:

    python3 scripts/convert_translations.py          # every language with a source
    python3 scripts/convert_translations.py de       # one language
    python3 scripts/convert_translations.py --check  # fail if a generated file is stale

For a language with the code CODE and the name NAME (see LANGUAGES) it reads
strings/translations/CODE.txt and writes strings/NAMETables.h and the four
tables strings/NAME{Interface,Attribute,Help,Operation}Texts.cpp. The build
runs --check as a test, so a source edited without converting fails the tests.

The source is UTF-8 text, one row after another:

    # a comment line (anywhere)
    [table 1]                  the table the following rows belong to (1 to 4)
    STR_BACK 092001            key and version of a row
    | Zurück                   one "|" line per line of the text
                               a blank line ends the row

A text line is "|" followed by one blank and the line's content, or "|" alone
for an empty line; the lines are joined with line feeds. Characters that an
editor would hide or lose are written by name: {nbsp} no-break space,
{tab} tab, {cr} carriage return (at the end of a line: the line ends with
carriage return and line feed), {sp} a blank (needed only at the end of a
line), {lb} and {rb} the braces themselves. The raw forms of these characters
are refused, as is any other control character. Everything else is written as
it reads: umlauts, quotes, markup and placeholders such as "<0deviceid>".

The converter checks only the form of the source (sections, keys, versions,
non-empty texts, the charset); the rules between a translation and its
English row are checked by tests/strings/TranslationRulesTest.cpp.
"""

import argparse
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCES = os.path.join(ROOT, "strings", "translations")
OUTPUT = os.path.join(ROOT, "strings")

# A translated language: its name in file and symbol names, and the Python
# codec of the bytes its texts are stored in. Adding a language is adding a
# row here and its source file.
LANGUAGES = {
    "de": ("German", "iso-8859-1"),
    "es": ("Spanish", "cp1252"),
    "fr": ("French", "cp1252"),
    "it": ("Italian", "iso-8859-1"),
    "ja": ("Japanese", "shift_jis"),
    # GB2312 in its EUC-CN form; the codec refuses every GBK-only character.
    "zh": ("Chinese", "gb2312"),
}

# The four tables, numbered as the registry numbers them.
TABLES = {
    1: ("InterfaceTexts", "interface texts and messages (loaded into the ordinary map)"),
    2: ("AttributeTexts", "attribute names and values (loaded into the ordinary and the help map)"),
    3: ("HelpTexts", "help texts (loaded into the help map)"),
    4: ("OperationTexts", "operation names and hints (loaded into the ordinary and the help map)"),
}

NAMED = {"nbsp": "\u00a0", "tab": "\t", "cr": "\r", "sp": " ", "lb": "{", "rb": "}"}
KEY = re.compile(r"[A-Z][A-Z0-9_]*\Z")
VERSION = re.compile(r"[0-9]{6}\Z")
SECTION = re.compile(r"\[table ([1-4])\]\Z")


class SourceError(Exception):
    pass


def check_jis_x_0208(text):
    """Japanese: JIS X 0208 and ASCII only. Python's shift_jis holds just that
    set plus the half-width katakana, which browsers and code page 932 read
    alike; a character whose bytes code page 932 reads differently (the wave
    dash, the minus sign) would show as another character."""
    for ch in text:
        if "\uff61" <= ch <= "\uff9f":
            return f"{ch!r} is a half-width katakana"
        data = ch.encode("shift_jis")
        if data.decode("cp932") != ch:
            return f"{ch!r} reads as {data.decode('cp932')!r} in code page 932"
    return None


# A language's rules on characters beyond its codec: a function of the text
# that names the first character it refuses, or None.
CHARACTER_RULES = {
    "ja": check_jis_x_0208,
}


def decode_line(content, where):
    """The text of one "|" line with its named characters replaced."""
    out = []
    pos = 0
    while pos < len(content):
        ch = content[pos]
        if ch == "{":
            end = content.find("}", pos)
            name = content[pos + 1 : end] if end > 0 else ""
            if name not in NAMED:
                raise SourceError(f"{where}: unknown name {content[pos:pos + 8]!r} (write a brace as {{lb}} or {{rb}})")
            out.append(NAMED[name])
            pos = end + 1
            continue
        if ch == "}":
            raise SourceError(f"{where}: write a closing brace as {{rb}}")
        if ch == "\u00a0":
            raise SourceError(f"{where}: write the no-break space as {{nbsp}}")
        if ch == "\t":
            raise SourceError(f"{where}: write the tab as {{tab}}")
        if ord(ch) < 0x20 or 0x7F <= ord(ch) < 0xA0 or ch in "\u2028\u2029\ufeff":
            raise SourceError(f"{where}: control character U+{ord(ch):04X}")
        out.append(ch)
        pos += 1
    return "".join(out)


def parse(path):
    """The rows of a source as {table: [(key, version, text)]}."""
    tables = {number: [] for number in TABLES}
    seen = {}
    table = None
    row = None  # [key, version, lines, line number]

    def finish():
        if row is None:
            return
        key, version, lines, number = row
        if not lines:
            raise SourceError(f"{path}:{number}: {key} has no text")
        text = "\n".join(lines)
        if text == "":
            raise SourceError(f"{path}:{number}: {key} has an empty text")
        tables[table].append((key, version, text))

    with open(path, encoding="utf-8") as source:
        content = source.read()
    if content.startswith("\ufeff"):
        raise SourceError(f"{path}: remove the byte order mark")
    for number, line in enumerate(content.split("\n"), start=1):
        where = f"{path}:{number}"
        if line.endswith("\r"):
            raise SourceError(f"{where}: the source must have plain line feeds")
        if line.startswith("#"):
            continue
        if line.startswith("|"):
            if row is None:
                raise SourceError(f"{where}: text line outside a row")
            if line != "|" and not line.startswith("| "):
                raise SourceError(f"{where}: a text line is '|' followed by a blank")
            if line != line.rstrip(" "):
                raise SourceError(f"{where}: trailing blank (write it as {{sp}})")
            row[2].append(decode_line(line[2:], where))
            continue
        finish()
        row = None
        stripped = line.strip()
        if stripped == "":
            continue
        section = SECTION.match(stripped)
        if section:
            table = int(section.group(1))
            continue
        fields = stripped.split()
        if len(fields) != 2 or not KEY.match(fields[0]) or not VERSION.match(fields[1]):
            raise SourceError(f"{where}: expected 'KEY VERSION', '[table N]', a text line or a comment")
        if table is None:
            raise SourceError(f"{where}: row before the first [table N]")
        if fields[0] in seen:
            raise SourceError(f"{where}: {fields[0]} already at line {seen[fields[0]]}")
        seen[fields[0]] = number
        row = [fields[0], fields[1], [], number]
    finish()
    return tables


def c_literal(data):
    """A C string literal of the bytes. Bytes outside printable ASCII become
    three-digit octal escapes, which never take in the following character."""
    out = ['"']
    previous = None
    for byte in data:
        if byte == 0x22:
            out.append('\\"')
        elif byte == 0x5C:
            out.append("\\\\")
        elif byte == 0x0A:
            out.append("\\n")
        elif byte == 0x0D:
            out.append("\\r")
        elif byte == 0x09:
            out.append("\\t")
        elif byte == 0x3F and previous == 0x3F:
            out.append("\\?")  # no trigraph
        elif 0x20 <= byte < 0x7F:
            out.append(chr(byte))
        else:
            out.append(f"\\{byte:03o}")
        previous = byte
    out.append('"')
    return "".join(out)


def text_literal(data):
    """The text as one literal, or as adjacent literals split after each line feed."""
    pieces = data.split(b"\n")
    if len(pieces) == 1:
        return c_literal(data)
    chunks = [piece + b"\n" for piece in pieces[:-1]]
    if pieces[-1]:
        chunks.append(pieces[-1])
    return "\n        ".join(c_literal(chunk) for chunk in chunks)


def generate(code):
    """{output path: content} of a language."""
    name, codec = LANGUAGES[code]
    source = os.path.join(SOURCES, code + ".txt")
    relative = os.path.relpath(source, ROOT)
    tables = parse(source)
    banner = (
        f"// Generated by scripts/convert_translations.py from {relative}.\n"
        f"// Edit that file and run the script; do not edit this one.\n"
    )
    files = {}
    header = [
        "#pragma once\n\n",
        banner,
        f"// The four {name} tables of the message catalogue. Each holds the keys of the\n"
        f"// English table with the same number that have a translation, in key order.\n\n",
        "#include <cstddef>\n\n",
        '#include "strings/StringEntry.h"\n',
    ]
    for number, (suffix, role) in TABLES.items():
        rows = sorted(tables[number], key=lambda row: row[0].encode("ascii"))
        symbol = f"k{name}{suffix}"
        header.append(f"\ninline constexpr std::size_t {symbol[:-1]}Count = {len(rows)};\n")
        header.append(f"extern const StringEntry {symbol}[];\n")
        body = [
            banner,
            f"// Table {number}: {role}.\n",
            f"// {name} texts as bytes of {codec.upper()}; rows in key order.\n\n",
            "#include <iterator>\n\n",
            f'#include "strings/{name}Tables.h"\n\n',
            "// clang-format off\n",
            f"const StringEntry {symbol}[] = {{\n",
        ]
        for key, version, text in rows:
            try:
                data = text.encode(codec)
            except UnicodeEncodeError as error:
                bad = text[error.start : error.end]
                raise SourceError(f"{relative}: {key}: {bad!r} is not a character of {codec}") from None
            refused = CHARACTER_RULES[code](text) if code in CHARACTER_RULES else None
            if refused:
                raise SourceError(f"{relative}: {key}: {refused}")
            literal = text_literal(data)
            if "\n" in literal:
                body.append(f'    {{"{version}", "{key}",\n        {literal}}},\n')
            else:
                body.append(f'    {{"{version}", "{key}", {literal}}},\n')
        if rows:
            body += [
                "};\n",
                "// clang-format on\n\n",
                f"static_assert(std::size({symbol}) == {symbol[:-1]}Count,\n",
                f'              "{symbol[:-1]}Count must equal the number of rows");\n',
            ]
        else:
            # C++ has no empty arrays: one row that no reader sees, the count being 0.
            body[-1] = f"const StringEntry {symbol}[1] = {{\n"
            body += ['    {"", "", ""},\n', "};\n", "// clang-format on\n"]
        files[os.path.join(OUTPUT, f"{name}{suffix}.cpp")] = "".join(body)
    files[os.path.join(OUTPUT, f"{name}Tables.h")] = "".join(header)
    return files


def main():
    parser = argparse.ArgumentParser(description="Convert catalogue translation sources into C++ tables.")
    parser.add_argument("codes", nargs="*", help="language codes (default: every language with a source)")
    parser.add_argument("--check", action="store_true", help="write nothing; fail if a generated file differs")
    arguments = parser.parse_args()
    codes = arguments.codes or [code for code in LANGUAGES if os.path.exists(os.path.join(SOURCES, code + ".txt"))]
    stale = []
    try:
        for code in codes:
            if code not in LANGUAGES:
                raise SourceError(f"unknown language {code!r}; add it to LANGUAGES")
            for path, content in generate(code).items():
                current = None
                if os.path.exists(path):
                    with open(path, encoding="ascii", newline="") as existing:
                        current = existing.read()
                if current == content:
                    continue
                if arguments.check:
                    stale.append(os.path.relpath(path, ROOT))
                else:
                    with open(path, "w", encoding="ascii", newline="") as output:
                        output.write(content)
                    print("wrote", os.path.relpath(path, ROOT))
    except SourceError as error:
        print(f"error: {error}", file=sys.stderr)
        return 2
    if stale:
        print("Generated tables differ from their sources; run scripts/convert_translations.py:", file=sys.stderr)
        for path in stale:
            print("  " + path, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
