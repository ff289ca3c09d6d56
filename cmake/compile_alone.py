#!/usr/bin/env python3
"""Compiles batched files alone, for syntax and meaning only, as their batch is compiled.

A file of a batch (hx_unity_batches in cmake/hx.cmake) sees what the earlier files of its batch
included and declared: an include it lacks, or a name it uses without declaring it, stays hidden
until a new file shifts the batches. Compiled alone with its batch's command (-fsyntax-only: no
code is made, nothing is written), such a file fails.

Usage: compile_alone.py <build folder> [--jobs N] [--since <revision> | --landing | <file>...]
  With files, those of them that are batched; with --since, each batched file that changed since
  the revision (in the work tree too) or that includes a header that did; with --landing, the same
  since the landing's start: HX_ALONE_SINCE, else where HEAD left origin/main or main, else (HEAD
  is main, as in CI's clone of it) the last 50 commits of the first-parent line with what their
  merges brought, or the whole history when it is shorter; else every batched file of the build.
Exit status: 0 each compiled, 1 some failed (their first errors printed), 2 bad input or a history
  that cannot say what changed (a clone too shallow for the landing).
"""
import concurrent.futures
import os
import re
import shlex
import subprocess
import sys

from batch_names import batches_of_build

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
# Options of the batch's command that name its outputs, with the argument each takes.
OUTPUTS = {"-o": 1, "-MF": 1, "-MT": 1, "-MQ": 1, "-MD": 0, "-MMD": 0}
# A bound on one file's compile: the longest takes a few seconds.
SECONDS = 600
# The landing on main itself is at least this many commits of the first-parent line: a round's.
LANDING_COMMITS = 50


def batched_commands(build):
    """{batched file: (directory, its batch's command as a list, the batch's source)}."""
    commands = {}
    for _, files, entry in batches_of_build(build):
        words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        for path in files:
            commands[path] = (entry["directory"], words, entry["file"])
    return commands


def alone(words, source, path):
    """The batch's command compiling path alone, writing nothing."""
    out, skip = [], 0
    for w in words:
        if skip:
            skip -= 1
        elif w in OUTPUTS:
            skip = OUTPUTS[w]
        elif w == source or os.path.normpath(w) == os.path.normpath(source):
            out.append(path)
        else:
            out.append(w)
    return out + ["-fsyntax-only"]


def git(root, *words):
    """What git says on its standard output; a git that fails raises CalledProcessError."""
    return subprocess.run(["git", "-C", root, *words], capture_output=True, text=True, check=True).stdout


def touched_since(root, revision, batched):
    """(the batched files a change since revision touches, the files it changed), the work tree's
    changes and new files included: those changed, and those that include a changed header
    themselves. A file that reaches a header only through others is left out: most files reach the
    core headers so, and each header is compiled alone by the build (hx_header_check)."""
    changed = {os.path.normpath(os.path.join(root, p))
               for p in (git(root, "diff", "--name-only", revision, "--").split()
                         + git(root, "ls-files", "--others", "--exclude-standard").split())}
    chosen = []
    for path in sorted(batched):
        if path in changed:
            chosen.append(path)
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            names = INCLUDE.findall(f.read())
        if any(os.path.normpath(os.path.join(base, name)) in changed
               for name in names for base in (root, os.path.dirname(path))):
            chosen.append(path)
    return chosen, changed


class TooShallow(Exception):
    """The clone's history ends before the landing begins: what it changed cannot be told."""


def landing(root):
    """(the revision the landing starts from, the range in words). HX_ALONE_SINCE when set; else
    where HEAD left origin/main or main; else, when HEAD is main itself, the last LANDING_COMMITS
    commits of its first-parent line (the files changed since HEAD~LANDING_COMMITS, so with what
    their merges brought), or its whole history when the line is shorter. A shallow clone's history
    ends where it was cut, not at its first commit: a range that reaches back there raises
    TooShallow rather than check less."""
    given = os.environ.get("HX_ALONE_SINCE", "")
    if given:
        return given, f"since {given} (HX_ALONE_SINCE)"

    def commits(base):
        return git(root, "rev-list", "--count", f"{base}..HEAD").strip()

    head = git(root, "rev-parse", "HEAD").strip()
    # The commits where a shallow clone's history was cut.
    cut = set()
    shallow = os.path.join(root, git(root, "rev-parse", "--git-path", "shallow").strip())
    if os.path.exists(shallow):
        with open(shallow) as f:
            cut = set(f.read().split())
    for main in ("origin/main", "main"):
        if subprocess.run(["git", "-C", root, "rev-parse", "-q", "--verify", main + "^{commit}"],
                          capture_output=True).returncode != 0:
            continue
        found = subprocess.run(["git", "-C", root, "merge-base", "HEAD", main], capture_output=True, text=True)
        base = found.stdout.strip()
        if found.returncode == 0 and base and base != head:
            return base, f"since {base[:12]}, where HEAD left {main}: {commits(base)} commit(s)"
        if found.returncode != 0 and cut:
            raise TooShallow(f"this clone is shallow and holds no commit of both HEAD and {main}")
    line = git(root, "rev-list", "--first-parent", f"--max-count={LANDING_COMMITS + 1}", "HEAD").split()
    if len(line) > LANDING_COMMITS:
        base = line[-1]
        return base, (f"since {base[:12]} (HEAD~{LANDING_COMMITS}): the last {LANDING_COMMITS} commits of the "
                      f"first-parent line, {commits(base)} with what their merges brought")
    if line[-1] in cut:
        raise TooShallow(f"this clone is shallow: HEAD's first-parent line ends at {line[-1][:12]} after "
                         f"{len(line)} commits, short of the {LANDING_COMMITS} of the landing")
    empty = subprocess.run(["git", "-C", root, "hash-object", "-t", "tree", "--stdin"], input="",
                           capture_output=True, text=True, check=True).stdout.strip()
    return empty, (f"the whole history: {len(git(root, 'rev-list', 'HEAD').split())} commits, "
                   f"{len(line)} on the first-parent line, fewer than the landing's {LANDING_COMMITS}")


def compile_one(directory, command):
    """(exit status, what the compiler said); a compile that has not ended after SECONDS fails."""
    try:
        done = subprocess.run(command, cwd=directory, capture_output=True, text=True, timeout=SECONDS)
    except subprocess.TimeoutExpired:
        return 1, f"not ended after {SECONDS} s: ended"
    except OSError as e:
        return 1, str(e)
    return done.returncode, done.stderr


def main(argv):
    args = argv[1:]
    if not args or args[0].startswith("-"):
        print("usage: " + __doc__.split("Usage: ")[1].split("\nExit")[0])
        return 2
    build, rest = args[0], args[1:]
    jobs, since, landed, files = len(os.sched_getaffinity(0)), None, False, []
    while rest:
        a = rest.pop(0)
        if a in ("--jobs", "--since") and rest:
            value = rest.pop(0)
            if a == "--jobs":
                jobs = max(1, int(value)) if value.isdigit() else 0
            else:
                since = value
        elif a == "--landing":
            landed = True
        else:
            files.append(os.path.normpath(os.path.abspath(a)))
    if not jobs:
        print("--jobs takes a number")
        return 2
    if landed and (since is not None or files):
        print("--landing takes neither --since nor files: it chooses the change itself")
        return 2
    try:
        commands = batched_commands(build)
    except (OSError, ValueError, KeyError) as e:
        print(f"cannot read the batches of the build in {build}: {e}")
        return 2
    root = os.path.commonpath(list(commands)) if commands else os.getcwd()
    nothing = f"the build in {build} has no batched files"
    if since is not None or landed:
        try:
            root = git(root, "rev-parse", "--show-toplevel").strip()
            if landed:
                since, range_said = landing(root)
                print(f"the landing: {range_said}")
            chosen, changed = touched_since(root, since, commands)
        except TooShallow as e:
            print(f"cannot tell what the landing changed: {e}; fetch its history (git fetch --unshallow) or "
                  "name its start in HX_ALONE_SINCE")
            return 2
        except (OSError, subprocess.CalledProcessError) as e:
            change = "of the landing" if since is None else f"since {since}"
            print(f"cannot list the changes {change}: {getattr(e, 'stderr', '') or e}")
            return 2
        if commands:
            named = sorted(os.path.relpath(p, root) for p in changed)
            change = "in the landing" if landed else f"since {since}"
            nothing = (f"no file changed {change}" if not named else
                       f"{len(named)} file(s) changed {change} ({', '.join(named[:5])}"
                       f"{', ...' if len(named) > 5 else ''}), none batched or included by a batched file")
    elif files:
        chosen = [f for f in files if f in commands]
        for f in files:
            if f not in commands:
                print(f"{f}: in no batch of the build in {build}, not compiled")
        nothing = "none of the files given is batched"
    else:
        chosen = sorted(commands)
    if not chosen:
        print(f"{nothing}: nothing to compile alone")
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        results = list(pool.map(lambda p: compile_one(commands[p][0], alone(commands[p][1], commands[p][2], p)),
                                chosen))
    failed = 0
    for path, (status, errors) in zip(chosen, results):
        if status != 0:
            failed += 1
            lines = errors.splitlines()
            print(f"{os.path.relpath(path, root)} does not compile alone:")
            print("\n".join("  " + line for line in lines[:20]) + ("\n  ..." if len(lines) > 20 else ""))
    if failed:
        print(f"{failed} of {len(chosen)} batched files do not compile alone: give each the includes and "
              "declarations it uses")
        return 1
    print(f"{len(chosen)} batched files compile alone")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
