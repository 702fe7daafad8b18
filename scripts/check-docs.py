#!/usr/bin/env python3
"""Checks the Markdown documents; run by scripts/lint.sh. Prints each problem and fails when any.

Links: every link of README.md and docs/**/*.md that is not a URL names a file or folder that
exists, relative to the document; an anchor (#...) names a heading of that file (or of the document
itself), as the heading's GitHub-style identifier.

Commands: every command line of a ```sh or ```bat block in README.md and docs/dev/*.md is run by CI
or says why not. Run by CI means: the command (its comment cut off, commands joined by && or ; taken
one by one) appears word for word in .ci/run or in a script that .ci/run runs, directly or through
another script, followed by nothing but a redirection or the end of that command. Says why not means:
the line's comment, or a comment that opens the block (for the whole block), holds
"not run by CI: " and a reason.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
MARK = re.compile(r"not run by CI: \S")
problems = []


def slug(heading):
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", heading.strip().lower()).replace("`", "")
    return re.sub(r"[^\w\- ]", "", text).replace(" ", "-")


def anchors(path):
    seen = {}
    found = set()
    for line in without_code(path.read_text()).splitlines():
        match = re.match(r"#{1,6} +(.*?) *#*$", line)
        if match:
            name = slug(match.group(1))
            count = seen.get(name, 0)
            seen[name] = count + 1
            found.add(name if count == 0 else f"{name}-{count}")
    return found


def without_code(text):
    """The text with fenced blocks emptied (their lines kept) and inline code removed."""
    lines = []
    fenced = False
    for line in text.splitlines():
        if line.lstrip().startswith("```"):
            fenced = not fenced
            lines.append("")
        else:
            lines.append("" if fenced else re.sub(r"`[^`]*`", "", line))
    return "\n".join(lines)


def check_links(path):
    for number, line in enumerate(without_code(path.read_text()).splitlines(), 1):
        for target in re.findall(r"\]\(([^)\s]+)\)", line):
            if re.match(r"[a-z][a-z0-9+.-]*:", target):
                continue
            file_part, _, anchor = target.partition("#")
            linked = (path.parent / file_part).resolve() if file_part else path
            where = f"{path.relative_to(ROOT)}:{number}: link {target}"
            if not linked.exists():
                problems.append(f"{where}: no such file")
            elif anchor and (linked.is_dir() or anchor not in anchors(linked)):
                problems.append(f"{where}: no heading with that anchor")


def ci_text():
    """.ci/run and every script it runs, directly or through another, one command line each."""
    todo, done, lines = [ROOT / ".ci/run"], set(), []
    while todo:
        script = todo.pop()
        if script in done or not script.exists():
            continue
        done.add(script)
        text = script.read_text()
        lines += [" ".join(re.sub(r"(^|\s)#.*$", "", line).split()) for line in text.replace("\\\n", " ").splitlines()]
        todo += [ROOT / name for name in re.findall(r"scripts/[\w/.-]+\.sh", text)]
    return lines


def run_by_ci(command, lines):
    pattern = re.compile(r"(^|[\s(;&|])" + re.escape(command) + r"($|\s*[;&|)<>]|\s+[0-9]?[<>])")
    return any(pattern.search(line) for line in lines)


def check_commands(path, lines):
    blocks = re.findall(r"^```(sh|bat)\n(.*?)^```", path.read_text(), re.S | re.M)
    for language, body in blocks:
        logical = [line.strip() for line in body.replace("\\\n", " ").splitlines() if line.strip()]
        opener, comment = (r"rem\b", r"(^|\s*&)\s*rem\b.*$") if language == "bat" else ("#", r"(^|\s)#.*$")
        if logical and re.match(opener, logical[0]) and MARK.search(logical[0]):
            continue
        for line in logical:
            if MARK.search(line):
                continue
            command_line = " ".join(re.sub(comment, "", line).split())
            if not command_line:
                continue
            for command in re.split(r"\s*(?:&&|;)\s*", command_line):
                if command and not run_by_ci(command, lines):
                    problems.append(f"{path.relative_to(ROOT)}: `{command}` is not run by CI and not marked "
                                    "\"not run by CI: <why>\"")


def main():
    documents = [ROOT / "README.md"] + sorted((ROOT / "docs").rglob("*.md"))
    for path in documents:
        check_links(path)
    lines = ci_text()
    for path in [ROOT / "README.md"] + sorted((ROOT / "docs/dev").glob("*.md")):
        check_commands(path, lines)
    for problem in problems:
        print(problem)
    print(f"docs: {len(documents)} documents, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
