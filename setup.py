"""Builds the package zarvik: the Python files of python/zarvik and its extension zarvik._core,
which the project's CMake builds (the target zarvik_core_module and the core libraries it
links, nothing else). pyproject.toml holds the rest of the package's description.

The CMake tree lives in build/python-package (or $ZARVIK_PACKAGE_BUILD_DIR) and is kept, so that
a second install compiles only what changed; ccache is used where it is installed. $CMAKE_ARGS
adds configuration options, $CMAKE_BUILD_PARALLEL_LEVEL sets the number of compile jobs.
"""

import os
import re
import shlex
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent
BUILD = Path(os.environ.get("ZARVIK_PACKAGE_BUILD_DIR") or ROOT / "build" / "python-package").resolve()


def version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(zarvik VERSION ([0-9.]+)", text).group(1)


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        tree = BUILD / "cmake"
        configure = ["cmake", "-S", str(ROOT), "-B", str(tree), "-DZARVIK_PYTHON=ON", "-DZARVIK_GUI=OFF",
                     "-DZARVIK_TESTS=OFF", "-DZARVIK_BENCH=OFF", "-DPython_EXECUTABLE=" + sys.executable]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        if shutil.which("ccache"):
            configure += ["-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"]
        configure += shlex.split(os.environ.get("CMAKE_ARGS", ""))
        subprocess.run(configure, check=True, stdout=subprocess.DEVNULL)
        # The picture import's extension is configured only where its libraries (OpenCV's image
        # codecs, giflib) were found.
        targets = ["zarvik_core_module"]
        if (tree / "python" / "CMakeFiles" / "zarvik_pictures_module.dir").is_dir():
            targets.append("zarvik_pictures_module")
        build = ["cmake", "--build", str(tree), "--target", *targets]
        # CMAKE_BUILD_PARALLEL_LEVEL, when set, says how many jobs; otherwise one per core this
        # process may use.
        if not os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL"):
            build += ["-j", str(self.parallel or len(os.sched_getaffinity(0)))]
        subprocess.run(build, check=True)
        package = Path(self.get_ext_fullpath(ext.name)).parent
        package.mkdir(parents=True, exist_ok=True)
        for built in (tree / "python" / "zarvik").glob("_*.so"):
            shutil.copyfile(built, package / built.name)


BUILD.mkdir(parents=True, exist_ok=True)
setup(
    version=version(),
    packages=["zarvik"],
    package_dir={"zarvik": "python/zarvik"},
    ext_modules=[CMakeExtension("zarvik._core")],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": str(BUILD / "setuptools")}, "egg_info": {"egg_base": str(BUILD)}},
    zip_safe=False,
)
