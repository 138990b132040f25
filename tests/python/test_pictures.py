"""zarvik.import_pictures gives the report zarvik-cli import --json gives."""
import json
import os
import subprocess

import pytest

import zarvik

CLI = os.environ["ZARVIK_CLI"]
ORL = os.environ.get("ZARVIK_ORL_DIR", "")


def pgm(path, width, height, value):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(b"P5\n%d %d\n255\n" % (width, height) + bytes([value]) * (width * height))


@pytest.fixture()
def tree(tmp_path):
    for i, person in enumerate(["ann", "ann", "bob"]):
        pgm(tmp_path / "src" / person / ("%d.pgm" % i), 30, 20, 40 * i)
    (tmp_path / "src" / "bob" / "cut.png").write_bytes(b"\x89PNG\r\n\x1a\n")
    return tmp_path


def cli_import(*args):
    done = subprocess.run([CLI, "import", *args, "--json"], capture_output=True, text=True)
    return done.returncode, json.loads(done.stdout)


def test_report_equals_cli(tree):
    mine = zarvik.import_pictures(tree / "src", tree / "a", align="none", size=(24, 16), jobs=2)
    code, theirs = cli_import(str(tree / "src"), str(tree / "b"), "--align", "none", "--size", "24x16")
    assert code == 3  # a picture was refused
    for report in (mine, theirs):
        del report["destination"]
    assert mine == theirs
    assert (mine["pictures"], mine["read"], mine["written"], mine["refused"]) == (4, 3, 3, 1)
    assert mine["refusals"][0]["picture"] == "bob/cut.png"
    assert mine["settings"] == {"align": "none", "size": "24x16"}
    assert (tree / "a" / "ann" / "1.pgm").read_bytes().endswith(bytes([40]) * (24 * 16))


@pytest.mark.parametrize("options, says", [
    ({"size": "7x7"}, "option --size"),
    ({"align": "nose"}, "option --align"),
    ({"align": "none", "ed": 40}, "option --ed: means nothing with --align none"),
    ({"left_eye": 30}, "option --left-eye: expected X,Y"),
], ids=["size", "align", "ed-without-alignment", "left-eye"])
def test_bad_options_raise_the_cli_text(tree, options, says):
    with pytest.raises(ValueError, match=says):
        zarvik.import_pictures(tree / "src", tree / "db", **options)
    assert not (tree / "db").exists()


def test_destination_among_the_sources_is_refused(tree):
    with pytest.raises(ValueError, match="where pictures are read from"):
        zarvik.import_pictures(tree / "src", tree / "src" / "db", align="none")


@pytest.mark.skipif(not os.path.isdir(os.path.join(ORL, "s1")), reason="ORL database not found")
def test_faces_are_aligned_by_the_library(tmp_path):
    for person in ("s1", "s2"):
        (tmp_path / "src" / person).mkdir(parents=True)
        for name in ("1.pgm", "2.pgm"):
            (tmp_path / "src" / person / name).write_bytes(open(os.path.join(ORL, person, name), "rb").read())
    report = zarvik.import_pictures(tmp_path / "src", tmp_path / "db", left_eye=(27, 46))
    assert report["eyes"] + report["face_box"] == 4
    assert report["settings"]["left-eye"] == [27, 46]
    assert zarvik.import_pictures(tmp_path / "src", tmp_path / "db", left_eye="27,46")["kept"] == 4


def test_cli_progress_shows_on_a_terminal_only(tree):
    import pty
    master, slave = pty.openpty()
    done = subprocess.run([CLI, "import", str(tree / "src"), str(tree / "db"), "--align", "none", "--jobs", "1"],
                          stdout=subprocess.PIPE, stderr=slave, text=True)
    os.close(slave)
    shown = b""
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:  # the terminal's other end is closed
            break
        if not chunk:
            break
        shown += chunk
    os.close(master)
    assert done.returncode == 3
    assert b"\rimport: 1/4" in shown and b"\rimport: 4/4" in shown
    assert "import:" not in done.stdout
