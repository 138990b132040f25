"""The package as a user installs it: a fresh venv that sees Debian's packages, "pip install"
of the source tree without network or build isolation, and the module imported from another
directory gives the command line's numbers.

Usage: installed_package.py SOURCE_DIR PACKAGE_BUILD_DIR ZARVIK_CLI
"""
import json
import os
import subprocess
import sys
import tempfile

source, package_build, cli = sys.argv[1:4]

CHECK = r"""
import json, os, sys
import zarvik
assert zarvik.__file__.startswith(sys.prefix), (zarvik.__file__, sys.prefix)
db = sys.argv[1]
result = zarvik.experiment(db=db, seed=3, loops=10)
d = zarvik.inputs(db=db, seed=3)
mlp = zarvik.MLPClassifier(loops=10, random_state=d.state).fit(d.X, d.y, training=d.training)
test = ~d.training
wrong = int((mlp.predict(d.X[test]) != d.y[test]).sum())
print(json.dumps({"summary": result["summary"], "misclassified": result["misclassified"], "wrong": wrong}))
"""

with tempfile.TemporaryDirectory(prefix="zarvik-package-") as tmp:
    env = {k: v for k, v in os.environ.items() if not k.startswith(("PYTHON", "PIP_"))}
    env["ZARVIK_PACKAGE_BUILD_DIR"] = package_build
    env.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", "2")
    venv = os.path.join(tmp, "venv")
    subprocess.run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", venv], check=True, env=env)
    python = os.path.join(venv, "bin", "python")
    subprocess.run([python, "-m", "pip", "install", "--no-build-isolation", "--no-deps", "--no-index",
                    "--disable-pip-version-check", "-q", source], check=True, env=env, cwd=tmp)
    db = os.path.join(tmp, "db")
    subprocess.run([cli, "synth", "--out", db, "--persons", "5", "--images", "4"], check=True, capture_output=True)
    elsewhere = os.path.join(tmp, "elsewhere")
    os.mkdir(elsewhere)
    done = subprocess.run([python, "-c", CHECK, db], check=True, env=env, cwd=elsewhere, capture_output=True,
                          text=True)
    mine = json.loads(done.stdout)
    theirs = json.loads(subprocess.run([cli, "experiment", "--db", db, "--seed", "3", "--loops", "10", "--json"],
                                       check=True, capture_output=True, text=True).stdout)
    assert mine["summary"] == theirs["summary"], (mine, theirs)
    assert mine["wrong"] == theirs["misclassified"], (mine, theirs)
    print("installed package: %s" % mine["summary"])
