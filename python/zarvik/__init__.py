"""Zarvik's face-recognition experiments from Python.

Every function takes the command line's options as keywords, ``-`` written ``_``
(``npca_hidden=45``, ``mirror=True``, ``scale="1/8"``), and gives the numbers
``zarvik-cli`` gives for the same seed::

    import zarvik
    r = zarvik.experiment(db="orl_faces", seed=1, method="NPCA + Metric", npca_hidden=45)
    r["error_percent"], r["settings"]["npca-hidden"]

A bad option (or a value of the wrong type) raises ValueError with the command line's text; a
refused step raises Refused with the refusal text. Ctrl+C stops a run at its next learning
loop with KeyboardInterrupt. Runs release the interpreter's lock: runs in two threads run at
once, each with its own generator.

The networks also work on arrays, as scikit-learn estimators: MLPClassifier, NPCA and
MetricClassifier (zarvik.estimators); inputs() gives a database's arrays with its labels, its
split and the generator state the workbench trains from. zarvik.plot draws a result's curves.
"""

import json as _json
import operator as _operator

from . import _core
from ._options import KIND as _KIND
from ._options import REQUIRED as _REQUIRED
from ._options import document as _document
from ._options import keyword as _keyword
from ._options import option_text as _option_text
from ._options import option_values as _values
from ._state import GeneratorState
from .pictures import import_pictures

__all__ = ["Refused", "experiment", "inputs", "features", "sweep", "split", "pairs", "paired_test", "settings",
           "input_types", "methods", "metrics", "version", "import_pictures", "Inputs", "GeneratorState",
           "MLPClassifier", "NPCA", "MetricClassifier", "plot"]


_ESTIMATORS = ("MLPClassifier", "NPCA", "MetricClassifier")


def __getattr__(name):
    # The estimators need scikit-learn and the plots matplotlib, which the rest of the package
    # does not: each is loaded when first asked for.
    if name in _ESTIMATORS:
        from . import estimators
        return getattr(estimators, name)
    if name == "plot":
        from . import plot
        return plot
    raise AttributeError("module 'zarvik' has no attribute %r" % name)


def __dir__():
    return sorted(list(globals()) + list(_ESTIMATORS) + ["plot"])


class Refused(RuntimeError):
    """A step of the experiment was refused (or tested no image): no figures."""


def version():
    """The program's version, as every result's "version" names it."""
    return _core.version()


def settings():
    """The options an experiment takes: a list of (name, kind, default, help)."""
    return _core.settings_table()


def input_types():
    """The input types (input="..."): a list of dicts with "name", "index", "provided" (it
    computes vectors), "outside_image" (an image from outside the database gets one), "reads"
    (the options its vectors depend on) and "help"."""
    return _core.input_types()


def methods():
    """The recognition methods (method="..."): dicts with "name", "index", "trains" (the
    networks in training order; "NNMetric" only with a metric of kind "network"),
    "candidates" ("images" compared by a metric, or "classes" ranked with rejection) and
    "help"."""
    return _core.methods()


def metrics():
    """The metrics of the methods that compare images (metric="..."): dicts with "name",
    "index", "kind" ("plain" or "network": the metric network), "help" and "warning" (None
    unless the metric is known not to work)."""
    return _core.metrics()


_ALL = set(_KIND)


def _records(csv_text):
    """The result table as records: a list of dicts with numbers as numbers."""
    import csv
    import io

    rows = []
    for row in csv.DictReader(io.StringIO(csv_text)):
        record = {}
        for key, value in row.items():
            if value == "":
                record[key] = None
                continue
            try:
                number = float(value)
                record[key] = int(number) if number.is_integer() and "." not in value and "e" not in value else number
            except ValueError:
                record[key] = value
        rows.append(record)
    return rows


def _raise_for(status, error):
    if status == "refused":
        raise Refused(error)
    if status == "interrupted":
        raise KeyboardInterrupt(error)
    if status != "done":
        raise OSError(error)


def experiment(db, seed=1, records=False, curves=False, **options):
    """One experiment; the dict ``zarvik-cli experiment --json`` prints.

    records=True adds "records": one dict per recognised image (the --results table), which
    pandas.DataFrame takes as it is; scores=True adds "scores": one dict per comparison of an
    image with a taught person (claimed_id, real_id, sample_name, score; genuine where the ids
    agree), as the --scores file lists them (scores="file" writes that file instead).
    curves=True adds "curves": the learning curve, acceptance curve, DET, ROC, CMC, score
    histograms and confusion matrix point by point, which zarvik.plot draws.
    save_net="f.zvn" / load_net="f.zvn" save and load the trained networks as the command
    line does.
    """
    keep_scores = options.get("scores") is True
    if keep_scores:
        del options["scores"]
    for name, flag in (("records", records), ("curves", curves)):
        if not isinstance(flag, bool):
            raise ValueError("%s: give True or False, got %r" % (name, flag))
    values = _values(dict(options, db=db, seed=seed))
    status, error, text, table, scores, plot_data = _core.run(values, records, keep_scores, curves)
    _raise_for(status, error)
    result = _json.loads(text)
    if records:
        result["records"] = _records(table)
    if keep_scores:
        result["scores"] = [{"claimed_id": c, "real_id": r, "sample_name": n, "score": s} for c, r, n, s in scores]
    if curves:
        result["curves"] = _json.loads(plot_data)
    return result


class Inputs(tuple):
    """What inputs() gives: as a pair, (X, names) as before; besides, as attributes,

    X         float32 array, one row per image (class by class, mirrored copies after their image)
    y         int array, the class index of each row (an index into persons)
    persons   the person (class directory) names
    names     "person/file" of each row; samples: the file names alone
    training  bool array, the rows the split marks for training
    mirrored  bool array, the mirrored copies
    state     GeneratorState: the generator where the first training of a run starts; give it
              as random_state to the estimators to train what the workbench trains
    """

    def __new__(cls, fields):
        self = tuple.__new__(cls, (fields["X"], list(fields["names"])))
        self.X = fields["X"]
        self.y = fields["y"]
        self.persons = list(fields["persons"])
        self.names = list(fields["names"])
        self.samples = list(fields["samples"])
        self.training = fields["training"]
        self.mirrored = fields["mirrored"]
        self.state = fields["state"] if isinstance(fields["state"], GeneratorState) else GeneratorState(fields["state"])
        return self

    def __reduce__(self):
        return (Inputs, (dict(self.__dict__),))


def inputs(db, input="raw image vector", **options):
    """Every image's network input with its labels and split: an Inputs object, which unpacks
    as before into (X, names) — float32 array images x length, row names "person/file"."""
    values = _values(dict(options, db=db, input=input))
    return Inputs(_core.inputs(values))


def features(db, method="NPCA + Metric", **options):
    """Trains as experiment() does and returns a dict with "components" (the NPCA main
    components of every image, float32 images x hidden neurons; None for "MLP"), "hidden"
    (the classifier's first hidden layer outputs for the classifier methods with a hidden
    layer, else None), "names" (the rows) and "result" (the experiment's dict)."""
    values = _values(dict(options, db=db, method=method))
    out = _core.features(values)
    _raise_for(out["status"], out["error"])
    return {"components": out["components"], "hidden": out["hidden"], "names": out["names"],
            "result": _json.loads(out["json"])}


def _grid_text(grid):
    if grid is not None and not isinstance(grid, dict):
        raise ValueError("grid: give a dict of option -> list of values, got %r" % (grid,))
    entries = []
    for key, values in (grid or {}).items():
        name = _keyword(key).replace("_", "-")
        if name not in _KIND:
            raise ValueError("unknown option \"--%s\"" % name)
        if not isinstance(values, (list, tuple, range)):
            values = [values]
        texts = []
        for value in values:
            if isinstance(value, bool):
                texts.append("on" if value else "off")
                continue
            text = _option_text(name, value)
            if text is None:
                raise ValueError("option --%s: None is no value of a grid" % name)
            if any(ch in text for ch in ' ,\t"'):
                if '"' in text:
                    raise ValueError("option --grid: a value may not hold a quote: %r" % text)
                text = '"%s"' % text
            texts.append(text)
        entries.append("%s=%s" % (name, ",".join(texts)))
    return " ".join(entries)


def _seeds_text(seeds):
    """The seeds as --seeds takes them: whole numbers only (1.5 is no seed, not seed 1)."""
    if isinstance(seeds, (str, bytes)) or not hasattr(seeds, "__iter__"):
        seeds = [seeds]
    texts = []
    for seed in seeds:
        try:
            if isinstance(seed, bool):
                raise TypeError
            texts.append(str(_operator.index(seed)))
        except TypeError:
            raise ValueError("option --seeds: expected whole numbers, got %r" % (seed,)) from None
    return ",".join(texts)


def _run_group(group):
    return _core.run_group(group)


def _whole(name, value, least):
    if isinstance(value, bool) or not isinstance(value, int) and not hasattr(value, "__index__"):
        raise ValueError("option --%s: expected a whole number, got %r" % (name, value))
    value = _operator.index(value)
    if value < least:
        raise ValueError("option --%s: expected %d or more, got %d" % (name, least, value))
    return value


def sweep(db, seeds, grid=None, client=None, folds=None, leave_one_out=False, select="test", inner_folds=5,
          **options):
    """Every setting of the grid (a dict of option -> list of values) over every seed: the
    structure ``zarvik-cli sweep --grid ... --json`` prints, settings ranked by mean error,
    each compared with the first ranked ("paired": mean difference, 95 % t-interval, Wilcoxon
    p-value over the seeds both ran).

    folds=K runs every fold of K-fold cross-validation for every seed (leave_one_out=True:
    one image of each person a fold), as sweep --folds K does. select="validation" chooses a
    setting for every seed on validation within its training images (inner_folds folds) and
    reports its test error under "selection", as sweep --select validation does.

    client: a dask.distributed.Client; each group of runs that share a trained NPCA (same
    seed and upstream settings) becomes one task on the cluster's workers, which must import
    zarvik (PYTHONPATH). Without one, the runs run here one after another.
    """
    seeds_text = _seeds_text(seeds)
    for name in ("seed", "fold", "inner_fold"):
        if name in options:
            raise ValueError("option --%s: the sweep sets it per run" % name.replace("_", "-"))
    if folds is not None and leave_one_out:
        raise ValueError("give one of folds and leave_one_out")
    if select not in ("test", "validation"):
        raise ValueError('option --select: expected "validation" or "test", got %r' % (select,))
    if select == "validation" and not grid:
        raise ValueError("option --select: give grid too (the settings to choose from)")
    folds = 0 if folds is None else _whole("folds", folds, 2)
    inner = _whole("inner-folds", inner_folds, 2) if select == "validation" else 0
    base = _values(dict(options, db=db))
    grid_text = _grid_text(grid)
    # Read as the command line reads --seeds: at most 1000, each once, 0 to 2**32 - 1.
    seeds, groups = _core.plan(base, grid_text, seeds_text, folds, bool(leave_one_out), inner)
    if client is None:
        results = [_run_group(group) for group in groups]
    else:
        results = client.gather(client.map(_run_group, groups, pure=False))
    runs = [run for group in results for run in group]
    order = {seed: i for i, seed in enumerate(seeds)}
    runs.sort(key=lambda run: (run[0], order[run[1]], run[5], run[6]))
    return _json.loads(_core.sweep_json(base, grid_text, runs))


def split(db, seed=1, **options):
    """The training and the test images of a split or protocol, each a list of "person/file"
    (mirrored copies follow their originals): what ``zarvik-cli info --save-train-list`` and
    ``--save-test-list`` write, for train_list= and test_list= or for another program."""
    values = _values(dict(options, db=db, seed=seed))
    training, test = _core.split(values)
    return {"training": list(training), "test": list(test)}


def pairs(db, folds=10, per_fold=300, seed=1, out=None, **options):
    """Verification pairs in the LFW format for the database, as ``zarvik-cli pairs`` makes
    them with the same seed: the file's text (written to out when given). Run them with
    experiment(pairs="file")."""
    values = _values(dict(options, db=db, seed=seed))
    text, error, _, _ = _core.make_pairs(values, _whole("folds", folds, 1), _whole("per-fold", per_fold, 1),
                                         "" if out is None else str(out))
    if error:
        raise OSError(error)
    return text


def paired_test(differences):
    """The paired comparison a grid gives two settings, of the differences a_i - b_i over the
    seeds both ran: the Wilcoxon signed-rank statistic and p-value as scipy.stats.wilcoxon's
    defaults give them, and the mean difference with its 95 % t-interval."""
    return _core.paired_test([float(d) for d in differences])


_document(experiment, _ALL - {"db", "seed"}, leading=(("db", _REQUIRED), ("seed", 1), ("records", False),
                                                    ("curves", False)))
_document(inputs, _ALL - {"db", "input"}, leading=(("db", _REQUIRED), ("input", "raw image vector")))
_document(features, _ALL - {"db", "method"}, leading=(("db", _REQUIRED), ("method", "NPCA + Metric")))
_document(sweep, _ALL - {"db", "seed", "fold", "inner-fold"},
          leading=(("db", _REQUIRED), ("seeds", _REQUIRED), ("grid", None), ("client", None), ("folds", None),
                   ("leave_one_out", False), ("select", "test"), ("inner_folds", 5)))
_document(split, _ALL - {"db", "seed"}, leading=(("db", _REQUIRED), ("seed", 1)))
_document(pairs, {"kind", "scale"}, leading=(("db", _REQUIRED), ("folds", 10), ("per_fold", 300), ("seed", 1),
                                            ("out", None)))
