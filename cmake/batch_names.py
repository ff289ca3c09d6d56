#!/usr/bin/env python3
"""Finds the file-local names that meet in one batch of the build.

The files of a library or a test executable compile in batches, one translation unit each
(hx_unity_batches in cmake/hx.cmake). A name a file keeps to itself, declared in an anonymous
namespace or `static` at namespace scope (or a macro it leaves defined), then reaches every later
file of its batch: all of the batch's anonymous namespaces are one. Two files declaring one such
name overload or merge silently, and a later file's use of a name it means from its own headers
(or that it lacks) finds the earlier file's instead. The check fails when
  - two files of one batch declare the same file-local name, or
  - a file uses, unqualified, a file-local name of an earlier file of its batch that it does not
    declare itself,
naming the batch, both files with their lines, and the name.

It reads the batches as the build forms them: the build folder's compile_commands.json names the
batch sources CMake made (Unity/unity_<n>_cxx.cxx), each of which includes its files in order. It
reads tokens, not a grammar: comments, strings and preprocessor lines are set aside, class and
function bodies skipped, and only declarations at namespace scope are read for names. A use is a
name not after '.', '->' or '::' in a file that never declares it, as a local variable, parameter,
member or type, anywhere.

Usage: batch_names.py <build folder>                          the build's batches
       batch_names.py --batch <file>... [--batch <file>...]   batches given by hand
Exit status: 0 no finding, 1 findings, 2 a batch or a file that cannot be read.
"""
import json
import os
import re
import sys

TOKEN = re.compile(
    r"""(?P<directive>^[ \t]*\#(?:\\\n|[^\n])*)
      | (?P<space>[ \t\r\f\v]+)
      | (?P<newline>\n)
      | (?P<comment>//[^\n]*|/\*.*?\*/)
      | (?P<raw>(?:u8|u|U|L)?R"(?P<delim>[^()\\\s"]{0,16})\(.*?\)(?P=delim)")
      | (?P<string>(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*")
      | (?P<char>(?:u8|u|U|L)?'(?:\\.|[^'\\\n])+')
      | (?P<number>\.?[0-9](?:[eEpP][+-]|'?[0-9A-Za-z_.])*)
      | (?P<ident>[A-Za-z_][A-Za-z_0-9]*)
      | (?P<punct>::|->|\.\.\.|<<|&&|\|\||[-+*/%&|^!=<>]=|.)""",
    re.S | re.M | re.X)
MACRO = re.compile(r"[ \t]*#\s*(define|undef)\s+([A-Za-z_][A-Za-z_0-9]*)")

# A bracket after one of these belongs to the type or the specifiers, not to a declarator.
SPECIFIER_CALLS = {"alignas", "decltype", "__attribute__", "__declspec", "noexcept", "requires", "sizeof",
                   "alignof", "typeof", "__typeof__", "throw"}
KEYWORDS = SPECIFIER_CALLS | {
    "auto", "bool", "char", "char8_t", "char16_t", "char32_t", "class", "const", "consteval", "constexpr",
    "constinit", "double", "enum", "explicit", "extern", "float", "friend", "inline", "int", "long",
    "mutable", "namespace", "operator", "register", "return", "short", "signed", "static",
    "static_assert", "struct", "template", "thread_local", "typedef", "typename", "union", "unsigned",
    "using", "virtual", "void", "volatile", "wchar_t", "final", "override", "new", "delete", "case",
    "default", "this", "true", "false", "nullptr", "co_return", "co_yield", "co_await", "if", "else",
    "for", "while", "do", "switch", "break", "continue", "goto", "try", "catch", "const_cast",
    "static_cast", "dynamic_cast", "reinterpret_cast", "public", "private", "protected"}
CLASS_KEYS = {"struct", "class", "union", "enum"}
# Words before a name that make it a use: after any other word the name is being declared.
NOT_TYPES = {"return", "case", "else", "throw", "new", "delete", "co_return", "co_yield", "co_await", "goto",
             "sizeof", "do", "typename", "template", "operator", "alignof", "decltype", "noexcept"}
# Names a library finds by argument-dependent lookup, which each file declares for its own types.
LOOKUP_HOOKS = {"PrintTo", "swap"}
# What may follow a declared name: an initialiser, a bracket, the end of a declarator.
AFTER_DECLARED = {"=", ";", ",", ")", "{", "[", "(", ":", ">"}


class Token:
    __slots__ = ("ident", "text", "line")

    def __init__(self, ident, text, line):
        self.ident, self.text, self.line = ident, text, line


def tokens_of(text):
    """The file's tokens (a string or a character is one token) and the macros it leaves defined,
    each with the line of its definition."""
    out, macros, line = [], {}, 1
    for m in TOKEN.finditer(text):
        kind = m.lastgroup
        if kind == "newline":
            line += 1
        elif kind != "space":
            word = m.group()
            if kind == "directive":
                d = MACRO.match(word)
                if d and d.group(1) == "define":
                    macros[d.group(2)] = line
                elif d:
                    macros.pop(d.group(2), None)
            elif kind != "comment":
                out.append(Token(kind == "ident", word, line))
            if kind in ("directive", "comment", "raw"):
                line += word.count("\n")
    return out, macros


def skip_group(toks, i):
    """From an opening bracket at i, the index after its partner."""
    depth = 0
    while i < len(toks):
        t = toks[i].text
        if t in ("(", "[", "{"):
            depth += 1
        elif t in (")", "]", "}"):
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i


def skip_angles(toks, i):
    """From a '<' at i, the index after its '>' (brackets inside are skipped whole)."""
    depth = 0
    while i < len(toks):
        t = toks[i].text
        if t in ("(", "[", "{"):
            i = skip_group(toks, i)
            continue
        if t == "<":
            depth += 1
        elif t == ">":
            depth -= 1
            if depth == 0:
                return i + 1
        elif t in (";", "}"):
            return i
        i += 1
    return i


class SourceFile:
    """The names a file keeps to itself (qualified name -> (line, kind), kind being 'function',
    'variable', 'type' or 'macro') and the names it uses without declaring them."""

    def __init__(self, path, text):
        self.path = path
        self.toks, macros = tokens_of(text)
        self.local = {}
        self.members = []  # (from, to): token ranges of code that may be a class's own
        i = 0
        while i < len(self.toks):  # past any brace the file closes more than it opens
            i = self.parse_scope(i, [], False)
        for name, line in macros.items():
            self.local.setdefault(name, (line, "macro"))

    def declare(self, path, tok, kind):
        if tok.text not in KEYWORDS and tok.text not in LOOKUP_HOOKS:
            self.local.setdefault("::".join(path + [tok.text]), (tok.line, kind))

    # ---- declarations at namespace scope

    def parse_scope(self, i, path, anonymous):
        """Reads a namespace's declarations from i to its closing brace; returns the index after it."""
        toks = self.toks
        while i < len(toks):
            t = toks[i].text
            if t == "}":
                return i + 1
            if t == ";":
                i += 1
            elif t == "namespace" or (t == "inline" and i + 1 < len(toks) and toks[i + 1].text == "namespace"):
                j = i + 1 if t == "namespace" else i + 2
                names = []
                while j < len(toks) and (toks[j].ident or toks[j].text == "::"):
                    if toks[j].ident and toks[j].text != "inline":
                        names.append(toks[j].text)
                    j += 1
                if j < len(toks) and toks[j].text == "{":
                    i = self.parse_scope(j + 1, path + names, anonymous or not names)
                else:  # an alias
                    while j < len(toks) and toks[j].text not in (";", "}"):
                        j += 1
                    i = j
            elif t == "extern" and i + 2 < len(toks) and toks[i + 1].text.startswith('"') and toks[i + 2].text == "{":
                i = self.parse_scope(i + 3, path, anonymous)
            else:
                i = self.parse_declaration(i, path, anonymous)
        return i

    def parse_declaration(self, i, path, anonymous):
        """Reads one declaration from i; returns the index after it. Its tokens outside brackets
        are kept, each bracket group standing as its opening token (its contents in `groups`)."""
        toks = self.toks
        while i < len(toks) and toks[i].text == "template":
            i += 1
            if i < len(toks) and toks[i].text == "<":
                i = skip_angles(toks, i)
        top, groups, body = [], {}, None  # body: (index in top of a class's '{', its tokens)
        call = assigned = False  # a declarator's parameters seen; an initialiser begun
        while i < len(toks):
            tok = toks[i]
            t = tok.text
            if t in (";", "}"):
                i += t == ";"
                break
            if t in ("(", "[", "{"):
                end = skip_group(toks, i)
                if t == "{" and not assigned and body is None and not call and \
                        any(x.text in CLASS_KEYS for x in top):
                    body = (len(top), toks[i + 1:end - 1])
                    self.members.append((i, end))
                elif t == "{" and call and not assigned:
                    if self.member_code(top):
                        self.members.append((i, end))
                    i = end  # a function's body ends its definition
                    break
                elif t == "(" and not (top and top[-1].text in SPECIFIER_CALLS):
                    call = True
                groups[len(top)] = toks[i + 1:end - 1]
                top.append(tok)
                i = end
                continue
            if t == ":" and call and not assigned and top and top[-1].text == "(":
                start = i
                i = self.skip_initialisers(i + 1)  # a constructor's, then its body
                self.members.append((start, i))
                break
            assigned = assigned or t == "="
            top.append(tok)
            i += 1
        self.read_names(top, groups, body, path, anonymous)
        return i

    @staticmethod
    def member_code(top):
        """Whether a function's definition is a member's (a qualified name) or a macro's call
        (a name with nothing before it, such as a test's, whose body is often a member's)."""
        k = next(k for k, x in enumerate(top) if x.text == "(" and not (k and top[k - 1].text in SPECIFIER_CALLS))
        return k <= 1 or top[k - 2].text in ("::", "~")

    def skip_initialisers(self, i):
        """From after a constructor's ':', the index after its body."""
        toks = self.toks
        while i < len(toks):
            t = toks[i].text
            if t == "<":
                i = skip_angles(toks, i)
            elif t == "(" or (t == "{" and i > 0 and (toks[i - 1].ident or toks[i - 1].text == ">")):
                i = skip_group(toks, i)  # one member's initialiser
            elif t == "{":
                return skip_group(toks, i)
            elif t == ";":
                return i
            else:
                i += 1
        return i

    def read_names(self, top, groups, body, path, anonymous):
        words = [x.text for x in top]
        if not words or "operator" in words or words[0] in ("static_assert", "friend", "extern"):
            return
        local = anonymous or "static" in words
        if words[0] == "using":
            # An alias names a type; a using-declaration or -directive declares nothing new.
            if anonymous and len(top) > 2 and top[1].ident and words[2] == "=":
                self.declare(path, top[1], "type")
            return
        if body is not None:
            self.read_class(top, groups, body, path, anonymous, local)
            return
        if words[0] in CLASS_KEYS and top[-1].ident and len(top) <= 3:
            if anonymous:  # struct Name; (enum class Name;)
                self.declare(path, top[-1], "type")
            return
        if not local:
            return
        if words[0] == "typedef":
            for k, x in enumerate(top):  # typedef void (*Name)(...);
                inner = groups.get(k, [])
                if x.text == "(" and len(inner) >= 2 and inner[0].text in ("*", "&") and inner[1].ident:
                    self.declare(path, inner[1], "type")
                    return
            names = [x for x in top if x.ident]
            if names:
                self.declare(path, names[-1], "type")
            return
        self.read_declarators(top, groups, path, True)

    def read_class(self, top, groups, body, path, anonymous, local):
        """A class, union or enum with its body, and any declarators after the body."""
        at, members = body
        key = next(k for k, x in enumerate(top) if x.text in CLASS_KEYS)
        name = key + 1
        scoped = top[key].text == "enum" and name < at and top[name].text in ("class", "struct")
        name += scoped
        while name < at and (top[name].text in ("(", "[") or top[name].text in SPECIFIER_CALLS):
            name += 1
        if anonymous and name < at and top[name].ident and top[name].text != "final":
            self.declare(path, top[name], "type")
        if anonymous and top[key].text == "enum" and not scoped:
            expect = True  # an unscoped enum's enumerators are names of the scope
            for x in members:
                if expect and x.ident:
                    self.declare(path, x, "variable")
                expect = x.text == ","
        if local:
            self.read_declarators(top[at + 1:], {k - at - 1: v for k, v in groups.items() if k > at}, path, False)

    def read_declarators(self, top, groups, path, specifiers):
        """The names a list of declarators declares. With `specifiers`, the list begins with the
        declaration's specifiers, and a name with nothing before it is a macro's call."""
        k = 0
        while k < len(top):
            end, angles, assigned = k, 0, False  # angles are counted only before an initialiser
            while end < len(top):
                w = top[end].text
                if w == "=":
                    assigned = True
                elif not assigned and w in ("<", ">"):
                    angles += 1 if w == "<" else -1
                elif w == "," and angles <= 0:
                    break
                end += 1
            found = self.declarator_name(top, groups, k, end, specifiers)
            if found is not None:
                self.declare(path, *found)
            specifiers = False
            if assigned and end < len(top):
                # After an initialiser only `, name` and '=', ',', '[', '{' or the end begins
                # another declarator: any other comma is the initialiser's own.
                nxt = end + 1
                while nxt < len(top) and top[nxt].text in ("*", "&"):
                    nxt += 1
                follow = top[nxt + 1].text if nxt + 1 < len(top) else None
                if not (nxt < len(top) and top[nxt].ident and follow in (None, "=", ",", "[", "{")):
                    return
            k = end + 1

    @staticmethod
    def declarator_name(top, groups, k, end, specifiers):
        """(name token, kind) of the declarator from k to end, or None."""
        stop, kind = end, "variable"
        for j in range(k, end):
            w = top[j].text
            if w == "(" and j > k and top[j - 1].text in SPECIFIER_CALLS:
                continue
            if w == "(":
                inner = groups.get(j, [])
                if len(inner) >= 2 and inner[0].text in ("*", "&", "&&") and inner[1].ident:
                    return inner[1], "variable"  # a pointer to a function
                # A parameter list, or a constructor's arguments (a value or a name first).
                first = inner[0] if inner else None
                if first is None or first.ident or first.text in (")", "&", "*", "..."):
                    kind = "function"
                stop = j
                break
            if w in ("=", "[", "{", ":"):
                stop = j
                break
        j = stop - 1
        if j < k or not top[j].ident or top[j].text in KEYWORDS:
            return None
        if j > k and top[j - 1].text in ("::", "~"):
            return None  # a member's or another namespace's definition
        if specifiers and all(x.text in ("*", "&", "&&") for x in top[k:j]):
            return None
        return top[j], kind

    # ---- uses

    def uses(self):
        """Each name used unqualified in the file and never declared there, with the line of
        each such use and the token after it. In code that may be a class's own (its body, a
        member's definition, a test's body) a name may be a member's: no use is counted there."""
        found, declared = {}, {name.split("::")[-1] for name in self.local}
        toks = self.toks
        member = [False] * len(toks)
        for start, end in self.members:
            member[start:end] = [True] * (end - start)
        for i, t in enumerate(toks):
            if not t.ident or t.text in KEYWORDS:
                continue
            before = toks[i - 1].text if i > 0 else ""
            after = toks[i + 1].text if i + 1 < len(toks) else ""
            if before in (".", "->", "::"):
                continue
            if self.declared_at(i, before, after):
                declared.add(t.text)
            elif not member[i]:
                found.setdefault(t.text, []).append((t.line, after))
        return {name: places for name, places in found.items() if name not in declared}

    def declared_at(self, i, before, after):
        """Whether the name at i is being declared there."""
        toks = self.toks
        j = i - 1  # a structured binding: auto [a, b] = ...
        while j >= 1 and toks[j].text == "," and toks[j - 1].ident:
            j -= 2
        if j >= 1 and toks[j].text == "[" and toks[j - 1].text in ("auto", "&", "&&"):
            return True
        if before in CLASS_KEYS or (before == "using" and after == "="):
            return True
        if before == "typename":
            return after in (",", ">", "=", "...")
        if after not in AFTER_DECLARED:
            return False
        if before in (">", "*", "&", "&&") or (toks[i - 1].ident and before not in NOT_TYPES):
            return True
        if before == ",":
            # A further declarator or a lambda's initialised capture; before a bracket, one only
            # where the comma is the statement's own, not a call's or a braced list's.
            return after in (";", "=") or (after in ("(", "{", "[") and self.statement_level(i))
        return False

    def statement_level(self, i):
        """Whether the token at i stands outside any call's parentheses or braced list."""
        toks = self.toks
        depth = 0
        for j in range(i - 1, -1, -1):
            t = toks[j].text
            if t in (")", "]", "}"):
                depth += 1
            elif t in ("(", "["):
                if depth == 0:
                    return False
                depth -= 1
            elif t == "{":
                if depth == 0:
                    before = toks[j - 1].text if j > 0 else ""
                    return before in (")", ";", "{", "}", ":", "else", "do", "try", "const", "")
                depth -= 1
            elif t == ";" and depth == 0:
                return True
        return True


def batches_of_build(build):
    """[(batch source, [its files in order], its compile command's entry)] from the build folder's
    compile commands, in which CMake names each batch's source (Unity/unity_<n>_cxx.cxx)."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    batches = []
    for entry in entries:
        source = os.path.join(entry["directory"], entry["file"])
        if re.search(r"/Unity/unity_[0-9]+_cxx\.cxx$", source):
            with open(source, encoding="utf-8") as f:
                files = [os.path.normpath(p) for p in re.findall(r'^#include "([^"]+)"', f.read(), re.M)]
            batches.append((source, files, entry))
    return sorted(batches, key=lambda batch: batch[0])


def check(batches, root):
    """The findings' lines, paths shown from root."""
    def shown(path):
        return os.path.relpath(path, root) if root and path.startswith(root + os.sep) else path

    findings = []
    for batch, paths, *_ in batches:
        files = []
        for path in paths:
            with open(path, encoding="utf-8", errors="replace") as f:
                files.append(SourceFile(path, f.read()))
        for b, later in enumerate(files):
            used = later.uses()
            for earlier in files[:b]:
                where = f"{shown(batch)}: '{{}}' is local to {shown(earlier.path)}:{{}}"
                for name in sorted(earlier.local.keys() & later.local.keys()):
                    findings.append(where.format(name, earlier.local[name][0]) +
                                    f" and to {shown(later.path)}:{later.local[name][0]}")
                for name, (line, kind) in sorted(earlier.local.items()):
                    # Something assigned is never the earlier file's function or type.
                    places = [p for p in used.get(name, []) if not (kind in ("function", "type") and p[1] == "=")]
                    if places and "::" not in name and name not in later.local:
                        findings.append(where.format(name, line) + f" and used by {shown(later.path)}:{places[0][0]}")
    return findings


def main(argv):
    if len(argv) >= 3 and argv[1] == "--batch":
        batches = []
        for a in argv[1:]:
            if a == "--batch":
                batches.append((f"batch {len(batches) + 1}", []))
            else:
                batches[-1][1].append(os.path.abspath(a))
        root = os.getcwd()
    elif len(argv) == 2 and not argv[1].startswith("-"):
        try:
            batches = batches_of_build(argv[1])
        except (OSError, ValueError, KeyError) as e:
            print(f"cannot read the batches of the build in {argv[1]}: {e}")
            return 2
        if not batches:
            print(f"the build in {argv[1]} compiles no batches: nothing to check")
            return 2
        root = os.path.commonpath([p for _, ps, _ in batches for p in ps])
    else:
        print("usage: " + __doc__.split("Usage: ")[1].split("\nExit")[0])
        return 2
    try:
        findings = check(batches, root)
    except OSError as e:
        print(f"cannot read a batched file: {e}")
        return 2
    for line in findings:
        print(line)
    files = sum(len(batch[1]) for batch in batches)
    if findings:
        print(f"{len(findings)} file-local names meet another file of their batch ({len(batches)} batches, "
              f"{files} files): rename one, or share one through the folder's header")
        return 1
    print(f"{len(batches)} batches, {files} files: no file-local name meets another file of its batch")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
