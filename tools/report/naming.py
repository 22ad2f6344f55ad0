"""Titles a person reads, from a port's meaning or its name; a formula goes to the tooltip."""
import re

# What marks a piece of a meaning as a formula rather than words: operators, calls, powers, a
# leading sign or bracket.
FORMULA = re.compile(r"[*/^=<>+]|\w\(|^\s*[-(]")
# A meaning that tells how the block is wired ("input 2 passed through") rather than what the
# value is: the port's name says more.
WIRING = re.compile(r"\binput \d")


def readable(name):
    """A port or instance name as words: "normalLoadTotal" -> "normal load total",
    "pair13Force" -> "pair 13 force", "rho" stays."""
    words = re.sub(r"(?<=[a-z])(?=[A-Z0-9])|(?<=[0-9])(?=[A-Za-z])|(?<=[A-Z])(?=[A-Z][a-z])", " ",
                   name or "")
    return " ".join(w.lower() if not w.isupper() or len(w) == 1 else w
                    for w in words.replace("_", " ").split())


def _is_formula(text):
    return bool(FORMULA.search(text)) or len(text.split()) < 2


def _pieces(meaning):
    """The meaning cut at its commas outside brackets: "force in body axes (x, y, z), a * b" has
    two pieces."""
    pieces, depth, start = [], 0, 0
    for i, c in enumerate(meaning):
        depth += {"(": 1, ")": -1}.get(c, 0)
        if c == "," and depth == 0:
            pieces.append(meaning[start:i].strip())
            start = i + 1
    pieces.append(meaning[start:].strip())
    return [p for p in pieces if p]


def words_and_formula(meaning):
    """(words, formula) of a port's meaning: its leading pieces up to the first that is a formula
    ("engine force along body z" of "engine force along body z, base force z + T * q1"), and the
    rest ("" where the meaning is words only)."""
    pieces = _pieces(meaning or "")
    words = []
    for p in pieces:
        if _is_formula(p):
            break
        words.append(p)
    return ", ".join(words), ", ".join(pieces[len(words):])


def titles(signals):
    """Per signal (objects with owner, name, meaning, block, derived): (title, note, formula).
    The title is the words of its meaning where they say what the value is and set it apart from
    the owner's other signals, else its name in words with those words as the note."""
    found = [(s, *words_and_formula(s.meaning)) for s in signals]
    seen = {}
    for s, words, _ in found:
        seen[(s.owner, words)] = seen.get((s.owner, words), 0) + 1
    result = []
    for s, words, formula in found:
        # A column of an external signal set is described by its name alone.
        external = not (s.block or s.derived)
        if words and not external and not WIRING.search(words) and seen[(s.owner, words)] == 1:
            result.append((words, "", formula))
        else:
            result.append((readable(s.name), words, formula))
    return result
