#!/usr/bin/env python3
"""Compares the hand-written manual page with the program's own --help and --version.

    check_manual_page.py PROGRAM MANUAL_PAGE[.gz]

Every option of --help needs an entry under OPTIONEN with the same names, the same argument name and the
help text; the page may name no option that --help lacks; the description under BESCHREIBUNG contains the
parser's description; the version in the page's title line is the one --version prints. Prints each
difference and ends with status 1 when there is one.
"""

import gzip
import os
import re
import subprocess
import sys
import tempfile

OPTION = re.compile(r"--?[A-Za-z][A-Za-z0-9-]*")


def run_program(program, argument):
    """Runs the program in a scratch data folder and instance lock of its own; returns standard output."""
    with tempfile.TemporaryDirectory() as scratch:
        env = {k: v for k, v in os.environ.items() if "API_KEY" not in k}
        env.update(
            HOME=scratch,
            XDG_DATA_HOME=os.path.join(scratch, "share"),
            LOCALAPPDATA=os.path.join(scratch, "local"),
            MCD_DATA_DIR=os.path.join(scratch, "data"),
            QT_QPA_PLATFORM="offscreen",
        )
        done = subprocess.run([program, argument], env=env, capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        sys.exit(f"{program} {argument} endete mit Status {done.returncode}: {done.stderr.strip()}")
    return done.stdout


def parse_help(text):
    """Returns (description, {frozenset(names): (argument name or None, help text)})."""
    lines = text.splitlines()
    try:
        start = next(i for i, line in enumerate(lines) if line.strip() == "Optionen:")
    except StopIteration:
        sys.exit("Die Hilfe hat keinen Abschnitt \"Optionen:\".")
    description = " ".join(
        line.strip() for line in lines[:start] if line.strip() and not line.startswith("Aufruf:")
    )
    options = {}
    for line in lines[start + 1 :]:
        match = re.match(r"^\s+(-\S*(?: [^\s-]\S*)*)\s{2,}(\S.*)$", line)
        if match:
            option_text, help_text = match.groups()
            names = frozenset(OPTION.findall(option_text))
            argument = option_text.split(" ", 1)[1] if " " in option_text else None
            options[names] = (argument, help_text.strip())
        elif line.strip() and options:
            # A help text continued on the next line.
            key = list(options)[-1]
            options[key] = (options[key][0], options[key][1] + " " + line.strip())
    return description, options


def roff_words(arguments):
    """Splits a macro's arguments, honouring double quotes."""
    return [a[1:-1] if a.startswith('"') else a for a in re.findall(r'"[^"]*"|\S+', arguments)]


def roff_text(line):
    """The visible text of one source line of the page."""
    if line.startswith((".\\\"", "'\\\"")):
        return ""  # a comment
    match = re.match(r"^\.(\S+)\s*(.*)$", line)
    if match:
        macro, arguments = match.groups()
        words = roff_words(arguments)
        if macro in ("B", "I"):
            line = " ".join(words)
        elif macro in ("BR", "RB", "BI", "IB", "IR", "RI"):
            line = "".join(words)
        else:
            return ""
    line = re.sub(r"\\f[BIRP]", "", line)
    return line.replace("\\-", "-").replace("\\e", "\\").replace("\\&", "")


def normalise(text):
    return " ".join(text.split())


def parse_manual(source):
    """Returns (version from the title line, {section: text}, [(tag text, body text) of OPTIONEN])."""
    version = None
    sections = {}
    entries = []
    section = None
    lines = source.splitlines()
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith(".TH "):
            words = roff_words(line[4:])
            version = words[3].split()[-1] if len(words) > 3 else None
        elif line.startswith(".SH "):
            section = " ".join(roff_words(line[4:]))
            sections[section] = ""
        elif section == "OPTIONEN" and line.startswith(".TP") and i + 1 < len(lines):
            i += 1
            entries.append([roff_text(lines[i]), ""])
        elif section is not None:
            text = roff_text(line)
            sections[section] += " " + text
            if section == "OPTIONEN" and entries:
                if line.startswith(".PP"):
                    entries.append(["", ""])  # text after the list belongs to no option
                else:
                    entries[-1][1] += " " + text
        i += 1
    return version, sections, [(normalise(tag), normalise(body)) for tag, body in entries if tag]


def compare(help_text, version_text, manual_source):
    problems = []
    description, options = parse_help(help_text)
    version, sections, entries = parse_manual(manual_source)

    expected_version = version_text.strip().split()[-1] if version_text.strip() else ""
    if version != expected_version:
        problems.append(f"Version der Handbuchseite {version!r}, --version nennt {expected_version!r}.")
    if normalise(description) not in normalise(sections.get("BESCHREIBUNG", "")):
        problems.append(f"BESCHREIBUNG enthält die Beschreibung der Hilfe nicht: {description!r}")

    by_names = {frozenset(OPTION.findall(tag)): (tag, body) for tag, body in entries}
    for names, (argument, text) in options.items():
        shown = ", ".join(sorted(names))
        if names not in by_names:
            problems.append(f"Option {shown} fehlt unter OPTIONEN.")
            continue
        tag, body = by_names[names]
        if argument and not all(word in tag.split() for word in argument.split()):
            problems.append(f"Option {shown}: Argument {argument} fehlt in {tag!r}.")
        if normalise(text) not in body:
            problems.append(f"Option {shown}: Hilfetext weicht ab.\n  Hilfe: {text}\n  Seite: {body}")

    known = set().union(*options) if options else set()
    for name in sorted(set(OPTION.findall(roff_text_all(manual_source))) - known):
        problems.append(f"Die Handbuchseite nennt {name}, das die Hilfe nicht kennt.")
    return problems


def roff_text_all(source):
    # Only words that stand alone as options: "SHA-256" or "UTC-Tag" are no options.
    text = " ".join(roff_text(line) for line in source.splitlines() if not line.startswith(".TH"))
    return " ".join(re.findall(r"(?:^|(?<=[\s\[|(]))--?[A-Za-z][A-Za-z0-9-]*", text))


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__.strip().splitlines()[2].strip())
    program, manual = argv[1], argv[2]
    opener = gzip.open if manual.endswith(".gz") else open
    with opener(manual, "rt", encoding="utf-8") as handle:
        source = handle.read()
    problems = compare(run_program(program, "--help"), run_program(program, "--version"), source)
    for problem in problems:
        print(problem)
    if not problems:
        print("Handbuchseite stimmt mit --help und --version überein.")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
