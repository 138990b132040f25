"""The pictures of a run, drawn with matplotlib: the learning curve, the classifier's
acceptance curve, DET on normal-deviate axes, ROC, CMC, the genuine and impostor score
histograms and the confusion picture.

Each function takes a result of zarvik.experiment(..., curves=True) (or its "curves" member)
and an optional matplotlib Axes to draw into, and returns the Figure::

    r = zarvik.experiment(db="orl_faces", seed=1, curves=True)
    zarvik.plot.det(r).savefig("det.pdf")
    zarvik.plot.save(r, "plots")                     # every picture as PNG and SVG

det() and roc() also take genuine and impostor scores (higher: more likely the same person),
as the estimators' decision_function gives them. Every line and bar carries its picture's
name as its gid, so that the data can be read back from the figure or its SVG file.

Run as a program (zarvik-cli experiment --plots DIR runs it so), it reads {"curves": ...,
"result": ...} as JSON from stdin and writes the pictures to stdout, each as a line
"NAME LENGTH" followed by LENGTH bytes; it needs nothing of the package but this file.
"""

import io as _io
import json as _json
import os as _os
import statistics as _statistics
import sys as _sys
import tempfile as _tempfile

import matplotlib as _matplotlib
from matplotlib.figure import Figure as _Figure

__all__ = ["learning_curve", "acceptance", "det", "roc", "cmc", "score_histograms", "confusion", "figures", "save"]

# The rates the DET axes are labelled with, at their normal deviates.
_DET_TICKS = [0.001, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.4]
# The DET axes, as normal deviates: 0.05 % to 50 %.
DET_LIMITS = tuple(_statistics.NormalDist().inv_cdf(p) for p in (0.0005, 0.5))


def _curves(result):
    if isinstance(result, dict) and isinstance(result.get("curves"), dict):
        return result["curves"]
    if isinstance(result, dict) and "confusion" in result and "det" in result:
        return result
    raise ValueError("the result holds no curves: run zarvik.experiment(..., curves=True)")


def _axes(ax):
    if ax is not None:
        return ax.figure, ax
    figure = _Figure(figsize=(6.4, 4.8), layout="constrained")
    return figure, figure.add_subplot()


def _title(result, what):
    if isinstance(result, dict) and "summary" in result:
        return "%s - %s" % (what, result["summary"].split(" total err")[0])
    return what


def _numbers(values):
    return [float("nan") if v is None else float(v) for v in values]


def _member(result, name):
    part = _curves(result).get(name)
    if part is None:
        raise ValueError("the result has no %s: %s" % (name.replace("_", " "), {
            "learning_curve": "the run learned nothing (a loaded network)",
            "acceptance": "\"NPCA + Metric\" rejects nothing",
        }.get(name, "its comparison scores could not be computed")))
    return part


def learning_curve(result, ax=None, log=False):
    """rmse on the training and the test images against the loops learned."""
    c = _member(result, "learning_curve")
    figure, ax = _axes(ax)
    for key, label in (("rmse_training", "training"), ("rmse_test", "test")):
        line, = ax.plot(c["loop"], _numbers(c[key]), marker=".", label=label)
        line.set_gid("learning_curve_" + label)
    if log:
        ax.set_yscale("log")
    ax.set_xlabel("loop")
    ax.set_ylabel("rmse (1/2 sum (target - output)^2 per image)")
    ax.set_title(_title(result, "Learning curve of %s" % c["network"]))
    ax.legend()
    return figure


def acceptance(result, ax=None):
    """False-accept and false-reject rates of the classifier at every rejection threshold."""
    c = _member(result, "acceptance")
    figure, ax = _axes(ax)
    for key, label in (("far", "false accepts"), ("frr", "false rejects")):
        line, = ax.step(c["threshold"], _numbers(c[key]), where="post", label=label)
        line.set_gid("acceptance_" + key)
    if c.get("eer") is not None:
        ax.axvline(c["eer_threshold"], color="grey", linestyle=":", label="EER %.2f %%" % (100 * c["eer"]))
    # The first threshold, -1, rejects every image; uncertainties lie in [0, 1].
    ax.set_xlim(-0.005, max(c["threshold"] + [0.0]) * 1.05 + 0.005)
    ax.set_xlabel("rejection threshold (uncertainty)")
    ax.set_ylabel("rate")
    ax.set_title(_title(result, "Acceptance curve"))
    ax.legend()
    return figure


def _verification(result, genuine, impostor):
    if genuine is None and impostor is None:
        return _member(result, "det")
    if genuine is None or impostor is None:
        raise ValueError("give both the genuine and the impostor scores")
    import numpy
    from zarvik import _core
    return _core.verification_curve(numpy.asarray(genuine, dtype=numpy.float32).ravel(),
                                    numpy.asarray(impostor, dtype=numpy.float32).ravel())


def det(result=None, ax=None, genuine=None, impostor=None, label=None):
    """The detection-error trade-off: false rejects against false accepts on normal-deviate
    axes (each rate at the standard normal quantile), labelled in percent."""
    c = _verification(result, genuine, impostor)
    figure, ax = _axes(ax)
    eer = c.get("eer")
    rate = "EER %.2f %%" % (100 * eer) if eer is not None else "no EER"
    text = "%s (%s)" % (label, rate) if label else rate
    low, high = DET_LIMITS
    # Rates beyond the axes (a rate of 0 lies at minus infinity) run along their edge.
    clip = lambda values: [min(max(v, low), high) for v in values]
    line, = ax.plot(clip(c["far_probit"]), clip(c["frr_probit"]), label=text)
    line.set_gid("det")
    ticks = [_statistics.NormalDist().inv_cdf(p) for p in _DET_TICKS]
    names = ["%g" % (100 * p) for p in _DET_TICKS]
    for axis in (ax.xaxis, ax.yaxis):
        axis.set_ticks(ticks, names)
    ax.set_xlim(low, high)
    ax.set_ylim(low, high)
    ax.set_aspect("equal")
    ax.plot([low, high], [low, high], color="grey", linestyle=":", linewidth=0.8)
    ax.set_xlabel("false accept rate (%)")
    ax.set_ylabel("false reject rate (%)")
    ax.set_title(_title(result, "DET") if result is not None else "DET")
    ax.legend(loc="upper right")
    return figure


def roc(result=None, ax=None, genuine=None, impostor=None, label=None, log=True):
    """Genuine acceptance against false acceptance of the same scores (log rates by default)."""
    if genuine is None and impostor is None:
        c = _member(result, "roc")
        far, tar = c["far"], c["tar"]
    else:
        v = _verification(result, genuine, impostor)
        far, tar = v["far"], [1.0 - r for r in v["frr"]]
    figure, ax = _axes(ax)
    line, = ax.plot(far, tar, label=label)
    line.set_gid("roc")
    if log:
        ax.set_xscale("symlog", linthresh=1e-3)
    ax.set_xlabel("false accept rate")
    ax.set_ylabel("genuine accept rate")
    ax.set_ylim(0, 1.01)
    ax.set_title(_title(result, "ROC") if result is not None else "ROC")
    if label:
        ax.legend()
    return figure


def cmc(result, ax=None):
    """Identification rate against rank: rank 1 is the share of probes named right."""
    rates = _member(result, "cmc")
    figure, ax = _axes(ax)
    line, = ax.step(range(1, len(rates) + 1), rates, where="post", marker=".")
    line.set_gid("cmc")
    ax.set_xlabel("rank")
    ax.set_ylabel("identification rate")
    ax.set_ylim(min(rates + [1.0]) - 0.02 if rates else 0, 1.005)
    ax.set_title(_title(result, "CMC (rank 1: %.1f %%)" % (100 * rates[0]) if rates else "CMC"))
    return figure


def score_histograms(result, ax=None):
    """Genuine and impostor comparison scores in equal bins over their common range."""
    h = _member(result, "histogram")
    figure, ax = _axes(ax)
    bins = len(h["genuine"])
    edges = [h["low"] + (h["high"] - h["low"]) * b / bins for b in range(bins + 1)]
    for key in ("genuine", "impostor"):
        total = sum(h[key]) or 1
        bars = ax.stairs([n / total for n in h[key]], edges, label="%s (%d)" % (key, sum(h[key])), fill=False)
        bars.set_gid("scores_" + key)
    ax.set_xlabel("score (higher: more likely the same person)")
    ax.set_ylabel("share of the comparisons")
    ax.set_title(_title(result, "Score histograms"))
    ax.legend()
    return figure


def confusion(result, ax=None):
    """Images of each person (rows) by the person recognised (columns), rejected last."""
    c = _member(result, "confusion")
    figure, ax = _axes(ax)
    persons = c["persons"]
    matrix = [row + [rejected] for row, rejected in zip(c["counts"], c["rejected"])]
    image = ax.imshow(matrix, cmap="Blues", interpolation="nearest", aspect="auto")
    image.set_gid("confusion")
    figure.colorbar(image, ax=ax, label="images")
    small = {"fontsize": 6 if len(persons) > 20 else 8}
    ax.set_xticks(range(len(persons) + 1), persons + ["rejected"], rotation=90, **small)
    ax.set_yticks(range(len(persons)), persons, **small)
    ax.set_xlabel("recognised as")
    ax.set_ylabel("person")
    ax.set_title(_title(result, "Confusion"))
    return figure


_PICTURES = [("learning_curve", learning_curve), ("acceptance", acceptance), ("det", det), ("roc", roc),
             ("cmc", cmc), ("scores", score_histograms), ("confusion", confusion)]
_NEEDS = {"learning_curve": "learning_curve", "acceptance": "acceptance", "det": "det", "roc": "roc", "cmc": "cmc",
          "scores": "histogram", "confusion": "confusion"}


def figures(result):
    """Every picture the result has data for: a dict of name -> Figure (names as save() writes
    them: learning_curve, acceptance, det, roc, cmc, scores, confusion)."""
    curves = _curves(result)
    whole = result if isinstance(result, dict) and "curves" in result else curves
    return {name: draw(whole) for name, draw in _PICTURES if curves.get(_NEEDS[name])}


def _rendered(figure, format):
    # Every point is written, none merged away, so that a picture holds the data as given.
    with _matplotlib.rc_context({"path.simplify": False, "svg.hashsalt": "zarvik", "svg.fonttype": "none"}):
        out = _io.BytesIO()
        figure.savefig(out, format=format, dpi=100, metadata={"Date": None} if format == "svg" else None)
    return out.getvalue()


def _write_whole(path, data):
    target = _os.path.realpath(path)
    if _os.path.lexists(target) and not _os.path.isfile(target):
        raise OSError("cannot write \"%s\": it is not a regular file" % path)
    handle, temporary = _tempfile.mkstemp(dir=_os.path.dirname(target), prefix="." + _os.path.basename(target) + ".")
    try:
        with _os.fdopen(handle, "wb") as out:
            out.write(data)
            out.flush()
            _os.fsync(out.fileno())
        _os.chmod(temporary, 0o644)
        _os.replace(temporary, target)
    except BaseException:
        if _os.path.exists(temporary):
            _os.unlink(temporary)
        raise


def save(result, directory, formats=("png", "svg")):
    """Writes every picture of figures() into directory (made when missing) as NAME.png and
    NAME.svg, each through a temporary file and a rename. Returns the paths written."""
    _os.makedirs(directory, exist_ok=True)
    written = []
    for name, figure in figures(result).items():
        for format in formats:
            path = _os.path.join(directory, "%s.%s" % (name, format))
            _write_whole(path, _rendered(figure, format))
            written.append(path)
    return written


def _main():
    request = _json.load(_sys.stdin.buffer)
    result = dict(request.get("result") or {}, curves=request["curves"])
    out = _sys.stdout.buffer
    for name, figure in figures(result).items():
        for format in request.get("formats", ["png", "svg"]):
            data = _rendered(figure, format)
            out.write(b"%s.%s %d\n" % (name.encode(), format.encode(), len(data)))
            out.write(data)
    out.flush()


if __name__ == "__main__":
    _matplotlib.use("Agg")
    _main()
