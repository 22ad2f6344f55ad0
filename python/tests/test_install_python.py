"""scripts/install-python's command line: its help and its refusals, which come before anything
is built or installed."""

import subprocess

import pytest

from conftest import SOURCE_DIR

SCRIPT = SOURCE_DIR / "scripts" / "install-python"


def install_python(*args):
    return subprocess.run([SCRIPT, *args], capture_output=True, text=True, check=False)


def test_help_names_the_target_and_the_jobs():
    r = install_python("--help")
    assert r.returncode == 0, r.stderr
    assert r.stdout.startswith("usage: scripts/install-python [--target DIR] [-j N]\n")
    assert "-j N          build with N jobs (default: one per processor" in r.stdout


@pytest.mark.parametrize("args, message", [
    (["--target", "SITE", "-j", "0"], "-j: expected a whole number of jobs from 1, got '0'"),
    (["--target", "SITE", "-jx"], "-j: expected a whole number of jobs from 1, got 'x'"),
    (["--target", "SITE", "-j"], "-j needs a number of jobs"),
    (["--target"], "--target needs a directory"),
    (["--target", "SITE", "--everything"], "unknown argument '--everything'"),
])
def test_bad_arguments_are_refused_before_anything_is_built(tmp_path, args, message):
    site = tmp_path / "site"
    r = install_python(*[str(site) if a == "SITE" else a for a in args])
    assert r.returncode == 2
    assert message in r.stderr
    assert not site.exists()
