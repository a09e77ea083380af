#!/usr/bin/env python3
"""Dead-link check of the documents: every relative link in README.md, docs/*.md and
docs/manual/*.html names a file that exists (and a heading or id there, when it names one), and
every document of the repository that a program's --help names exists.

check_links.py ROOT [PROGRAM ...]   checks ROOT; each PROGRAM is run with --help
check_links.py --self-test          shows that a dead file, a dead anchor and a dead --help
                                    document are each reported
"""
import html.parser
import os
import pathlib
import re
import subprocess
import sys
import tempfile

MARKDOWN_LINK = re.compile(r"!?\[[^\]]*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
# A repository document as a --help text would name it.
HELP_DOCUMENT = re.compile(r"(?<![\w/.-])((?:docs/[\w./-]+|README\.md|LICENSE))")


def markdown_slug(heading):
    """The anchor the usual Markdown renderers give a heading."""
    text = re.sub(r"`|\*\*|\*|\[([^\]]*)\]\([^)]*\)", lambda m: m.group(1) or "", heading)
    text = text.strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def without_code(text):
    """Markdown text with fenced blocks and inline code removed, so that examples are not links."""
    out, fenced = [], False
    for line in text.split("\n"):
        if line.lstrip().startswith("```"):
            fenced = not fenced
            out.append("")
            continue
        out.append("" if fenced else re.sub(r"`[^`]*`", "", line))
    return out


def markdown_anchors(text):
    anchors, seen = set(), {}
    for line in without_code(text):
        match = re.match(r"#{1,6}\s+(.*?)\s*#*\s*$", line)
        if not match:
            continue
        slug = markdown_slug(match.group(1))
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        anchors.add(slug if count == 0 else f"{slug}-{count}")
    return anchors


class HtmlLinks(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.links, self.anchors = [], set()

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if value is None:
                continue
            if name in ("href", "src"):
                self.links.append(value)
            if name == "id" or (tag == "a" and name == "name"):
                self.anchors.add(value)


def read_html(path):
    parser = HtmlLinks()
    parser.feed(path.read_text(encoding="utf-8", errors="replace"))
    return parser


def anchors_of(path):
    if path.suffix == ".md":
        # The whole text: inline code inside a heading still counts for its anchor.
        text = path.read_text(encoding="utf-8")
        fenced, headings = False, []
        for line in text.split("\n"):
            if line.lstrip().startswith("```"):
                fenced = not fenced
            elif not fenced:
                headings.append(line)
        return markdown_anchors("\n".join(headings))
    if path.suffix in (".html", ".htm"):
        return read_html(path).anchors
    return None


def links_of(path):
    if path.suffix == ".md":
        text = path.read_text(encoding="utf-8")
        return [m.group(1) for line in without_code(text) for m in MARKDOWN_LINK.finditer(line)]
    return read_html(path).links


def check_link(root, source, target):
    if re.match(r"[a-zA-Z][a-zA-Z0-9+.-]*:", target):
        return None  # another site or a mail address: not ours to check offline
    file_part, _, anchor = target.partition("#")
    dest = source if not file_part else (source.parent / file_part).resolve()
    if not file_part and not anchor:
        return None
    try:
        dest.relative_to(root.resolve())
    except ValueError:
        return f"{target}: outside the repository"
    if not dest.exists():
        return f"{target}: no such file"
    if anchor and dest.is_file():
        anchors = anchors_of(dest)
        if anchors is not None and anchor not in anchors:
            return f"{target}: no heading or id '{anchor}' in {dest.relative_to(root.resolve())}"
    return None


def documents(root):
    found = [root / "README.md"] if (root / "README.md").exists() else []
    found += sorted((root / "docs").glob("*.md"))
    found += sorted((root / "docs" / "manual").glob("*.html"))
    return found


def check(root, programs):
    root = pathlib.Path(root).resolve()
    problems = []
    for doc in documents(root):
        for target in links_of(doc):
            problem = check_link(root, doc, target)
            if problem:
                problems.append(f"{doc.relative_to(root)}: {problem}")
    for program in programs:
        result = subprocess.run([program, "--help"], capture_output=True, text=True, timeout=60,
                                env={**os.environ, "QT_QPA_PLATFORM": "offscreen"})
        text = result.stdout + result.stderr
        if not text.strip():
            problems.append(f"{program} --help: printed nothing (status {result.returncode})")
        for name in HELP_DOCUMENT.findall(text):
            name = name.rstrip(".,;:")
            if not (root / name).exists():
                problems.append(f"{pathlib.Path(program).name} --help: names {name}, which does not exist")
    return problems


def self_test():
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)
        (root / "docs" / "manual").mkdir(parents=True)
        (root / "README.md").write_text(
            "# Top\n\n[good](docs/guide.md#the-relays-sources) [dead](docs/gone.md)\n"
            "`[in code](docs/none.md)`\n```\n[in a block](nowhere.md)\n```\n")
        (root / "docs" / "guide.md").write_text(
            "# Guide\n\n### The relay's sources\n\n[back](../README.md#top) [bad](../README.md#nope)\n"
            "![picture](pic.png)\n")
        (root / "docs" / "manual" / "m.html").write_text(
            '<p id="here"><a href="m.html#here">ok</a> <a href="x.html">dead</a></p>')
        helper = root / "helper"
        helper.write_text("#!/bin/sh\necho 'See docs/guide.md and docs/missing.md.'\n")
        helper.chmod(0o755)
        got = check(root, [str(helper)])
        expected = ["README.md: docs/gone.md: no such file",
                    "docs/guide.md: ../README.md#nope: no heading or id 'nope' in README.md",
                    "docs/guide.md: pic.png: no such file",
                    "docs/manual/m.html: x.html: no such file",
                    "helper --help: names docs/missing.md, which does not exist"]
        if got != expected:
            print("self-test: expected\n  " + "\n  ".join(expected) + "\ngot\n  " + "\n  ".join(got))
            return 1
    print("self-test: every dead link was found, and nothing else")
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) < 2:
        print(__doc__)
        return 2
    problems = check(argv[1], argv[2:])
    for problem in problems:
        print(problem)
    print(f"{len(problems)} dead link(s) in {len(documents(pathlib.Path(argv[1])))} documents")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
