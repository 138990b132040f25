"""The pictures of a run hold its data: read back from the figures' artists, and from the SVG
files zarvik-cli experiment --plots writes, they are the curves of the report files."""
import csv
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

import numpy as np
import pytest

matplotlib = pytest.importorskip("matplotlib")

import zarvik  # noqa: E402
import zarvik.plot  # noqa: E402
from zarvik import _core  # noqa: E402


@pytest.fixture(scope="module")
def run(db):
    return zarvik.experiment(db=db, seed=3, loops=20, reject=0.3, curves=True)


def artist(figure, gid):
    for ax in figure.axes:
        for a in ax.lines + ax.patches + ax.images:
            if a.get_gid() == gid:
                return a
    raise AssertionError("no artist %r" % gid)


def xy(figure, gid):
    return artist(figure, gid).get_xydata()


def deviates_on_the_axes(det):
    """A DET's points as the picture shows them: beyond its axes, at their edge."""
    return np.clip(np.column_stack([det["far_probit"], det["frr_probit"]]), *zarvik.plot.DET_LIMITS)


def test_each_picture_draws_the_runs_curves(run):
    c = run["curves"]
    det = zarvik.plot.det(run)
    assert np.array_equal(xy(det, "det"), deviates_on_the_axes(c["det"]))
    roc = zarvik.plot.roc(run)
    assert np.array_equal(xy(roc, "roc"), np.column_stack([c["roc"]["far"], c["roc"]["tar"]]))
    cmc = zarvik.plot.cmc(run)
    assert np.array_equal(xy(cmc, "cmc"), np.column_stack([np.arange(1, len(c["cmc"]) + 1), c["cmc"]]))
    curve = zarvik.plot.learning_curve(run)
    assert np.array_equal(xy(curve, "learning_curve_test"),
                          np.column_stack([c["learning_curve"]["loop"], c["learning_curve"]["rmse_test"]]))
    acceptance = zarvik.plot.acceptance(run)
    assert np.array_equal(xy(acceptance, "acceptance_frr")[:, 1], c["acceptance"]["frr"])
    histograms = zarvik.plot.score_histograms(run)
    genuine = np.array(c["histogram"]["genuine"])
    assert np.allclose(artist(histograms, "scores_genuine").get_data().values, genuine / genuine.sum())
    confusion = zarvik.plot.confusion(run)
    shown = np.asarray(artist(confusion, "confusion").get_array())
    assert np.array_equal(shown, np.column_stack([c["confusion"]["counts"], c["confusion"]["rejected"]]))
    assert shown.shape == (6, 7) and shown.sum() == run["tested"]


def test_det_of_an_estimators_scores_is_the_cores_verification_curve(db):
    d = zarvik.inputs(db=db, seed=2)
    test = ~d.training
    nn = zarvik.MetricClassifier(metric="Chess").fit(d.X, d.y, training=d.training)
    scores = nn.decision_function(d.X[test])
    own = np.zeros_like(scores, dtype=bool)
    own[np.arange(len(own)), d.y[test]] = True
    figure = zarvik.plot.det(genuine=scores[own], impostor=scores[~own])
    curve = _core.verification_curve(scores[own], scores[~own])
    assert np.array_equal(xy(figure, "det"), deviates_on_the_axes(curve))
    assert len(curve["far"]) > 10


def test_pictures_without_data_are_refused_or_left_out(db):
    metric = zarvik.experiment(db=db, method="NPCA + Metric", npca_loops=5, curves=True)
    assert "acceptance" not in zarvik.plot.figures(metric)
    with pytest.raises(ValueError, match="rejects nothing"):
        zarvik.plot.acceptance(metric)
    with pytest.raises(ValueError, match="curves=True"):
        zarvik.plot.det(zarvik.experiment(db=db, loops=2))


def test_save_writes_whole_files_and_refuses_what_is_not_one(run, tmp_path):
    written = zarvik.plot.save(run, str(tmp_path / "plots"))
    assert sorted(os.listdir(tmp_path / "plots")) == sorted(os.path.basename(p) for p in written)
    assert len(written) == 14
    os.unlink(tmp_path / "plots" / "det.svg")
    os.mkfifo(tmp_path / "plots" / "det.svg")
    with pytest.raises(OSError, match="not a regular file"):
        zarvik.plot.save(run, str(tmp_path / "plots"))
    assert not [n for n in os.listdir(tmp_path / "plots") if n.startswith(".")]


def svg_points(path, gid):
    """The points of the path in the group `gid` of an SVG file, in the picture's units."""
    root = ElementTree.parse(path).getroot()
    for group in root.iter("{http://www.w3.org/2000/svg}g"):
        if group.get("id") == gid:
            d = group.find("{http://www.w3.org/2000/svg}path").get("d")
            numbers = [float(v) for v in re.findall(r"-?\d+(?:\.\d+)?(?:e-?\d+)?", d)]
            return np.array(numbers).reshape(-1, 2)
    raise AssertionError("no %r in %s" % (gid, path))


def same_up_to_axes(points, data):
    """Whether points are data under one scale and shift per axis (the axes' mapping)."""
    assert points.shape == data.shape, (points.shape, data.shape)
    for k in range(2):
        a, b = np.polyfit(data[:, k], points[:, k], 1)
        if not np.allclose(a * data[:, k] + b, points[:, k], atol=0.01):
            return False
    return True


def read_csv(path):
    with open(path) as f:
        return list(csv.DictReader(f))


def test_cli_plots_hold_the_report_files_data(db, cli, tmp_path):
    plots, det, cmc = tmp_path / "plots", tmp_path / "det.csv", tmp_path / "cmc.csv"
    done = subprocess.run([cli, "experiment", "--db", db, "--seed", "4", "--loops", "20", "--plots", str(plots),
                           "--det", str(det), "--cmc", str(cmc), "--json"], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    names = sorted(os.listdir(plots))
    assert names == sorted("%s.%s" % (n, f) for n in ("learning_curve", "acceptance", "det", "roc", "cmc", "scores",
                                                      "confusion") for f in ("png", "svg"))
    rows = read_csv(det)
    probits = deviates_on_the_axes({k: [float(r[k]) for r in rows] for k in ("far_probit", "frr_probit")})
    assert len(probits) > 5 and same_up_to_axes(svg_points(plots / "det.svg", "det"), probits)
    # A wrong curve (the rates in place of their deviates) does not pass for it.
    rates = np.array([[float(r["far"]), float(r["frr"])] for r in rows])
    assert not same_up_to_axes(svg_points(plots / "det.svg", "det"), rates)
    ranks = np.array([[float(r["rank"]), float(r["identification_rate"])] for r in read_csv(cmc)])
    drawn = svg_points(plots / "cmc.svg", "cmc")
    # A step line draws every value twice: at its rank and up to the next one.
    assert same_up_to_axes(drawn[::2], ranks)
    assert open(plots / "det.png", "rb").read(8) == b"\x89PNG\r\n\x1a\n"


def test_cli_plots_of_another_run_replace_the_earlier_ones(db, cli, tmp_path):
    plots = tmp_path / "plots"
    plots.mkdir()
    (plots / "acceptance.png").write_bytes(b"an earlier run's picture")
    done = subprocess.run([cli, "experiment", "--db", db, "--method", "NPCA + Metric", "--npca-loops", "5",
                           "--plots", str(plots)], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert 'Wrote 12 pictures to "%s"' % plots in done.stdout
    # The metric method rejects nothing: no acceptance curve, and none of an earlier run left behind.
    assert "acceptance.png" not in os.listdir(plots) and "det.svg" in os.listdir(plots)


def test_the_guides_grid_search_example_runs(orl, tmp_path):
    script = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "orl_grid_search.py")
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(zarvik.__file__)))
    done = subprocess.run([sys.executable, script, "--db", orl, "--out", str(tmp_path / "det.png")],
                          capture_output=True, text=True, env=env)
    assert done.returncode == 0, done.stderr
    accuracy = float(re.search(r"test accuracy ([0-9.]+)", done.stdout).group(1))
    assert accuracy > 0.9, done.stdout
    assert open(tmp_path / "det.png", "rb").read(4) == b"\x89PNG"
