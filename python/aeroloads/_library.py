"""The host's library blocks: blocks of the host's own that a scenario places beside the
plug-ins (``{"library": "gain", "parameters": {"gain": 2.5}, "inputs": ["q.y0"]}``)."""

import json
from typing import Any, NamedTuple

from . import _core


class LibraryParameter(NamedTuple):
    """One parameter a library block takes."""

    name: str
    unit: str  # "" for a count, a choice or a text
    meaning: str
    required: bool  # True: the scenario must give it, and ``default`` is None
    default: Any  # the value taken when the scenario leaves it out, as JSON reads it


class LibraryBlockInfo(NamedTuple):
    """A library block: its name (the scenario's "library"), one line on what it computes, and
    its parameters in the order ``sfhost info NAME`` shows them."""

    name: str
    summary: str
    parameters: tuple[LibraryParameter, ...]


def library_blocks() -> list[LibraryBlockInfo]:
    """Every library block of the host, as ``sfhost info --list`` lists them."""
    return [
        LibraryBlockInfo(name, summary, tuple(
            LibraryParameter(p, unit, meaning, not default, json.loads(default) if default else None)
            for p, unit, meaning, default in parameters))
        for name, summary, parameters in _core.library_blocks()
    ]
