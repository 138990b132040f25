"""Fixtures of the Python module's tests: the command line to compare with, a small
synthetic database made by it, and the real ORL database where it is."""
import os
import subprocess

import pytest

CLI = os.environ["ZARVIK_CLI"]


@pytest.fixture(scope="session")
def cli():
    return CLI


@pytest.fixture(scope="session")
def db(tmp_path_factory):
    path = tmp_path_factory.mktemp("zarvik") / "db"
    subprocess.run([CLI, "synth", "--out", str(path), "--persons", "6", "--images", "6"], check=True,
                   capture_output=True)
    return str(path)


@pytest.fixture(scope="session")
def orl():
    path = os.environ.get("ZARVIK_ORL_DIR", "")
    if not path or not os.path.isdir(path):
        pytest.skip("ORL database not found at %r" % path)
    return path
