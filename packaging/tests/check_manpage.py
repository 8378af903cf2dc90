#!/usr/bin/env python3
"""Fails when an option that a program's --help lists has no entry of its own
in the OPTIONS section of the program's manual page, when an option that
takes a value has no default there, or when the page lacks one of the
sections every page has (synopsis, files, exit statuses, examples).

usage: check_manpage.py PAGE.1 COMMAND [ARG...]   (COMMAND ARG... prints the help)
"""
import re
import subprocess
import sys

# "-C", "--size", "--codes=" in a usage line or a help table; not "T.1", "e-mail".
OPTION = re.compile(r"(?<![\w-])(-[A-Za-z](?![\w-])|--[A-Za-z][A-Za-z0-9-]*)")


def help_options(command):
    run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
    text = run.stdout.decode("utf-8", "replace")
    if run.returncode != 0:
        sys.exit(f"{' '.join(command)} exited with {run.returncode}:\n{text}")
    seen = []
    for name in OPTION.findall(text):
        if name not in seen:
            seen.append(name)
    return seen


def page_entries(page):
    """The OPTIONS section's entries: (option names of the head, head takes a value, body)."""
    roff = open(page, encoding="utf-8").read()
    match = re.search(r"^\.SH OPTIONS\n(.*?)(?=^\.SH )", roff, re.M | re.S)
    if not match:
        return []
    entries = []
    for block in re.split(r"^\.P\n(?:\.RE\n)?", match.group(1), flags=re.M):
        head, _, body = block.partition("\n")
        names = re.findall(r"\\fB(-[^\\]+)\\fR", head.replace("\\-", "-"))
        if names:
            entries.append((names, "\\fI" in head, body))
    return entries


SECTIONS = ("NAME", "SYNOPSIS", "DESCRIPTION", "FILES", "EXIT STATUS", "EXAMPLES")


def missing_sections(page):
    roff = open(page, encoding="utf-8").read()
    heads = re.findall(r'^\.SH "?([^"\n]+)"?$', roff, re.M)
    return [name for name in SECTIONS if name not in heads]


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    page, command = sys.argv[1], sys.argv[2:]
    entries = page_entries(page)
    problems = [f"no section {name}" for name in missing_sections(page)]
    for option in help_options(command):
        entry = next((e for e in entries if option in e[0]), None)
        if entry is None:
            problems.append(f"{option}: listed by --help, no entry in the OPTIONS section")
        elif entry[1] and "Default" not in entry[2]:
            problems.append(f"{option}: takes a value, its entry gives no default")
    for p in problems:
        print(f"{page}: {p}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
