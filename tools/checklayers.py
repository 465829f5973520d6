#!/usr/bin/python3
"""Checks every #include of the tree against the layers table of CONTRIBUTING.md.

usage: checklayers.py [ROOT]   (the source tree; the one holding this script by default)

The CMake files say which file is in which target; the table, under the heading "Folders
and what each may include", says which targets each target may include. In its last
column every name in backticks is a rule: a target (and what that target may include in
turn), a header (`settings.h`: it and the targets that include it may include it), or a
system header in angle brackets (`<vlc/…>`: only the targets naming it may include what
matches it). "what it links" gives a target the targets its CMake file links it to: that
row holds the targets its Folder cell matches (`<area>` stands for any folders) that no
row names. A header no target lists is in the targets of the files that include it, where
no target of the table lives in its folder. Prints each file and line that breaks a rule
and exits 1; exits 0 when none does.
"""
import os
import re
import sys
from dataclasses import dataclass, field

HEADING = "## Folders and what each may include"
LINKED = "what it links"
SOURCES = (".cpp", ".h")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
KEYWORD = re.compile(r"^[A-Z_]+$")
GENERATED = re.compile(r"(^|/)(moc_[^/]*\.cpp|[^/]*\.moc)$")


class TableError(Exception):
    pass


@dataclass
class Rule:
    """What one target of the table may include."""
    targets: list = field(default_factory=list)
    headers: list = field(default_factory=list)
    system: list = field(default_factory=list)
    linked: bool = False


@dataclass
class Target:
    folder: str
    files: set = field(default_factory=set)
    links: list = field(default_factory=list)


# --- the table --------------------------------------------------------------------------

def cells(line):
    return [cell.strip() for cell in line.strip().strip("|").split("|")]


def read_table(root):
    """{target name or folder pattern: Rule} from CONTRIBUTING.md's layers table."""
    with open(os.path.join(root, "CONTRIBUTING.md"), encoding="utf-8") as text:
        lines = text.read().splitlines()
    if HEADING not in lines:
        raise TableError(f"CONTRIBUTING.md has no heading \"{HEADING}\"")
    rows = []
    for line in lines[lines.index(HEADING) + 1:]:
        if line.startswith("|"):
            rows.append(cells(line))
        elif rows:
            break
    if len(rows) < 3:
        raise TableError("CONTRIBUTING.md's layers table has no rows")
    header = [name.lower() for name in rows[0]]
    try:
        columns = [header.index("folder"), header.index("target(s)"), header.index("may include")]
    except ValueError:
        raise TableError("the layers table needs the columns Folder, Target(s), May include")
    rules, folder = {}, ""
    for row in rows[2:]:
        folder_cell, target_cell, include_cell = (row[i] if i < len(row) else "" for i in columns)
        folder = folder_cell or folder
        rule = parse_rule(include_cell)
        names = re.findall(r"`([^`]+)`", target_cell)
        if rule.linked:
            for pattern in re.findall(r"`([^`]+)`", folder):
                rules[pattern] = rule
        for name in names:
            rules[name] = rule
    return rules


def parse_rule(cell):
    rule = Rule(linked=LINKED in cell)
    for name in re.findall(r"`([^`]+)`", cell):
        if name.startswith("<") and name.endswith(">"):
            rule.system.append(name[1:-1])
        elif name.endswith(".h"):
            rule.headers.append(name)
        else:
            rule.targets.append(name)
    return rule


def folder_pattern(cell):
    """A Folder cell's `tests/<area>/` as a pattern of folders."""
    parts = re.split(r"<[^>]+>", cell.strip("/"))
    return re.compile("^" + ".+".join(re.escape(part) for part in parts) + "$")


def system_pattern(name):
    return re.compile("^" + re.escape(name).replace("…", ".*").replace(r"\*", ".*") + "$")


# --- the CMake files --------------------------------------------------------------------

def commands(text):
    """(name, arguments) of each command call of a CMake file, in order."""
    calls, position = [], 0
    call = re.compile(r"#[^\n]*|([A-Za-z_][A-Za-z0-9_]*)\s*\(")
    while True:
        match = call.search(text, position)
        if not match:
            return calls
        position = match.end()
        if match.group(1):
            words, position = arguments(text, position)
            calls.append((match.group(1).lower(), words))


def arguments(text, position):
    """The words up to the closing parenthesis, and the position after it."""
    words, word, depth, quoted = [], "", 1, False
    while position < len(text) and depth:
        char = text[position]
        position += 1
        if quoted:
            if char == "\\":
                word += text[position:position + 1]
                position += 1
            elif char == '"':
                quoted = False
            else:
                word += char
        elif char == "#":  # a comment, to the end of its line
            end = text.find("\n", position)
            position = len(text) if end < 0 else end
        elif char == '"':
            quoted = True
        elif char.isspace() or (char == ")" and depth == 1):
            words += [word] if word else []
            word = ""
            depth -= char == ")"
        else:
            depth += {"(": 1, ")": -1}.get(char, 0)
            word += char
    return words, position


def read_cmake(root, cmake_files):
    """{target name: Target} from the CMake files' targets, sources and links."""
    parsed = {}
    for path in cmake_files:
        with open(os.path.join(root, path), encoding="utf-8") as text:
            parsed[path] = commands(text.read())
    functions = {}
    for calls in parsed.values():
        functions.update(user_functions(calls))
    targets = {}
    for path, calls in parsed.items():
        folder = os.path.dirname(path)
        for name, words in expand(calls, functions):
            add_to_targets(targets, folder, name, words)
    return targets


def user_functions(calls):
    """{name: (parameters, body)} of functions defined without cmake_parse_arguments."""
    found, index = {}, 0
    while index < len(calls):
        name, words = calls[index]
        if name == "function" and words:
            end = next(i for i in range(index, len(calls)) if calls[i][0] == "endfunction")
            body = calls[index + 1:end]
            if not any(call == "cmake_parse_arguments" for call, _ in body):
                found[words[0].lower()] = (words[1:], body)
            index = end
        index += 1
    return found


def expand(calls, functions):
    for name, words in calls:
        if name not in functions:
            yield name, words
            continue
        parameters, body = functions[name]
        values = dict(zip(parameters, words))
        values["ARGN"] = " ".join(words[len(parameters):])
        for inner, inner_words in body:
            yield inner, [w for word in inner_words for w in substitute(word, values).split()]


def substitute(word, values):
    return re.sub(r"\$\{(\w+)\}", lambda m: values.get(m.group(1), m.group(0)), word)


def add_to_targets(targets, folder, name, words):
    if not words or "${" in words[0]:
        return
    target = words[0]
    if name in ("add_library", "add_executable", "qt_add_executable"):
        targets.setdefault(target, Target(folder)).files |= sources(folder, words[1:])
    elif name == "target_sources" and target in targets:
        targets[target].files |= sources(folder, words[1:])
    elif name == "target_link_libraries" and target in targets:
        targets[target].links += [w for w in words[1:] if not KEYWORD.match(w)]
    elif name == "ambrio_add_test" and "SOURCES" in words:
        test = targets.setdefault(target, Target(folder))
        test.files |= sources(folder, listed(words, "SOURCES"))
        test.links += listed(words, "LIBS")


def listed(words, keyword):
    """The words after a keyword of a call, up to the next keyword."""
    if keyword not in words:
        return []
    after = words[words.index(keyword) + 1:]
    end = next((i for i, word in enumerate(after) if KEYWORD.match(word)), len(after))
    return after[:end]


def sources(folder, words):
    return {os.path.normpath(os.path.join(folder, w)) for w in words
            if w.endswith(SOURCES) and "${" not in w and "$<" not in w}


# --- the tree ---------------------------------------------------------------------------

def walk(root):
    """The tree's sources and CMake files, relative to root; build trees left out."""
    found_sources, cmake_files = [], []
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = sorted(d for d in subfolders if not d.startswith(".") and
                               not os.path.exists(os.path.join(folder, d, "CMakeCache.txt")))
        relative = os.path.relpath(folder, root)
        for name in sorted(files):
            path = os.path.normpath(os.path.join(relative, name))
            if name.endswith(SOURCES):
                found_sources.append(path)
            elif name == "CMakeLists.txt" or name.endswith(".cmake"):
                cmake_files.append(path)
    return found_sources, cmake_files


def includes(root, path):
    """(line number, kind, name) of each #include of a file; kind is '<' or '"'."""
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
        for number, line in enumerate(text, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1), match.group(2)


# --- the check --------------------------------------------------------------------------

class Check:
    def __init__(self, root):
        self.root = root
        self.rules = read_table(root)
        self.files, cmake_files = walk(root)
        self.edges = {path: list(includes(root, path)) for path in self.files}
        self.targets = read_cmake(root, cmake_files)
        self.problems = []
        self.rule_of = {name: self.rule(name) for name, t in self.targets.items() if t.files}
        for unknown in sorted({t for rule in self.rules.values() for t in rule.targets} -
                              self.rule_of.keys()):
            self.problem("CONTRIBUTING.md", f"the layers table names {unknown}, "
                         "which is no target of the CMake files with sources")
        self.owners = self.find_owners()
        self.allowed = {name: self.reach(name) for name in self.rule_of}

    def problem(self, where, text):
        self.problems.append(f"{where}: {text}")

    def rule(self, name):
        """The table's rule for a target: its row, or a linked row matching its folder."""
        if name in self.rules:
            return self.rules[name]
        folder = self.targets[name].folder
        for pattern, rule in self.rules.items():
            if rule.linked and "/" in pattern and folder_pattern(pattern).match(folder):
                return rule
        self.problem(folder + "/CMakeLists.txt",
                     f"{name} is in no row of CONTRIBUTING.md's layers table")
        return Rule()

    def included_targets(self, name):
        rule = self.rule_of[name]
        named = self.targets[name].links if rule.linked else rule.targets
        return [t for t in named if t in self.rule_of]

    def reach(self, name):
        """(targets, headers) a target may include: its own rules and theirs, in turn."""
        targets, headers, waiting = {name}, set(), [name]
        while waiting:
            current = waiting.pop()
            headers |= set(self.rule_of[current].headers)
            for other in self.included_targets(current):
                if other not in targets:
                    targets.add(other)
                    waiting.append(other)
        return targets, headers

    def find_owners(self):
        """{file: targets}: the targets listing it, or for a header no target lists, the
        targets of the files that include it."""
        owners = {path: set() for path in self.files}
        for name, target in self.targets.items():
            for path in target.files & owners.keys():
                owners[path].add(name)
        listed = {path for path, names in owners.items() if names}
        changed = True
        while changed:
            changed = False
            for path in self.files:
                for _number, kind, name in self.edges[path]:
                    if kind == '"' and name in owners and name not in listed and \
                            not owners[path] <= owners[name]:
                        owners[name] |= owners[path]
                        changed = True
        program_folders = {t.folder for n, t in self.targets.items()
                           if n in self.rule_of and not self.rule_of[n].linked}
        for path in self.files:
            if path not in listed and os.path.dirname(path) in program_folders:
                self.problem(path, "no target of its folder's CMakeLists.txt lists it")
            elif not owners[path]:
                self.problem(path, "no target of the CMake files builds it")
        return owners

    def run(self):
        guarded = [(name, system_pattern(name)) for rule in self.rules.values()
                   for name in rule.system]
        for path in self.files:
            for number, kind, name in self.edges[path]:
                for target in sorted(self.owners[path]):
                    text = (self.check_system(target, name, guarded) if kind == "<"
                            else self.check_quoted(target, path, name))
                    if text:
                        self.problem(f"{path}:{number}", text)
                        break
        return self.problems

    def check_system(self, target, name, guarded):
        own = self.rule_of[target].system
        for rule_name, pattern in guarded:
            if pattern.match(name) and rule_name not in own:
                return (f"includes <{name}>, which only a target whose row names "
                        f"<{rule_name}> may include, and {target} is none")
        return None

    def check_quoted(self, target, path, name):
        targets, headers = self.allowed[target]
        if GENERATED.search(name) or name in headers:
            return None
        if name in self.owners:
            if self.owners[name] & targets:
                return None
            return (f"includes \"{name}\" (of {', '.join(sorted(self.owners[name]))}), "
                    f"which {target} may not include")
        beside = os.path.normpath(os.path.join(os.path.dirname(path), name))
        if beside in self.owners:
            return f"includes \"{name}\": name it from the top of the tree, \"{beside}\""
        return f"includes \"{name}\", which is no header of the tree nor one the table names"


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    try:
        problems = Check(os.path.abspath(root)).run()
    except TableError as error:
        sys.exit(f"checklayers: {error}")
    for text in problems:
        print(text)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
