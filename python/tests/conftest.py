"""Fixtures of the Python package's tests: the installed package, the built sfhost, the sources."""

import os
import subprocess
from pathlib import Path

import numpy as np
import pytest

SOURCE_DIR = Path(os.environ.get("AEROLOADS_SOURCE_DIR", Path(__file__).resolve().parents[2]))
NOMINAL_FLIGHT = SOURCE_DIR / "scenarios" / "nominal-flight.json"


@pytest.fixture(scope="session", autouse=True)
def installed_package():
    """The tests are of the installed package, never of the sources or the build tree."""
    import aeroloads

    site = os.environ.get("AEROLOADS_SITE")
    if site:
        assert Path(aeroloads.__file__).resolve().is_relative_to(Path(site).resolve())
    return aeroloads


@pytest.fixture(scope="session")
def sfhost():
    """Runs the built sfhost; returns the completed process (text)."""
    program = os.environ.get("AEROLOADS_SFHOST", str(SOURCE_DIR / "build" / "bin" / "sfhost"))

    def run(*args, input=None):
        return subprocess.run([program, *map(str, args)], input=input, capture_output=True,
                              text=True, check=False)

    return run


def bits(values) -> np.ndarray:
    """The IEEE bit patterns of float64 values, to compare results bit for bit."""
    return np.ascontiguousarray(values, dtype=np.float64).view(np.uint64)
