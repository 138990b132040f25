"""Zarvik's face-recognition experiments from Python.

Every function takes the command line's options as keywords, ``-`` written ``_``
(``npca_hidden=45``, ``mirror=True``, ``scale="1/8"``), and gives the numbers
``zarvik-cli`` gives for the same seed::

    import zarvik
    r = zarvik.experiment(db="orl_faces", seed=1, method="NPCA + Metric", npca_hidden=45)
    r["error_percent"], r["settings"]["npca-hidden"]

A bad option raises ValueError with the command line's text; a refused step raises
Refused with the refusal text.
"""

import json as _json
import operator as _operator

from . import _core
from .pictures import import_pictures

__all__ = ["Refused", "experiment", "inputs", "features", "sweep", "settings", "input_types", "methods", "metrics",
           "version", "import_pictures"]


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


_KNOWN = {row[0]: row[1] for row in _core.settings_table()}


def _text(name, value):
    if isinstance(value, bool):
        return "on" if value else None
    if value is None:
        return None
    if isinstance(value, (list, tuple)):
        return ",".join(str(v) for v in value)
    if isinstance(value, float):
        return repr(value)
    return str(value)


def _values(options):
    """Keywords as option texts by name: flags True/False, lists joined by commas."""
    values = {}
    for key, value in options.items():
        name = key.replace("_", "-")
        if name not in _KNOWN:
            raise ValueError("unknown option \"--%s\"" % name)
        if _KNOWN[name] == "flag" and not isinstance(value, bool):
            raise ValueError("option --%s is a flag: give True or False, got %r" % (name, value))
        text = _text(name, value)
        if text is not None:
            values[name] = text
    return values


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


def experiment(db, seed=1, records=False, **options):
    """One experiment; the dict ``zarvik-cli experiment --json`` prints.

    records=True adds "records": one dict per recognised image (the --results table), which
    pandas.DataFrame takes as it is; scores=True adds "scores": one dict per comparison of an
    image with a taught person (claimed_id, real_id, sample_name, score; genuine where the ids
    agree), as the --scores file lists them (scores="file" writes that file instead).
    save_net="f.zvn" / load_net="f.zvn" save and load the trained networks as the command
    line does.
    """
    keep_scores = options.get("scores") is True
    if keep_scores:
        del options["scores"]
    values = _values(dict(options, db=db, seed=seed))
    status, error, text, table, scores = _core.run(values, records, keep_scores)
    if status == "refused":
        raise Refused(error)
    if status != "done":
        raise OSError(error)
    result = _json.loads(text)
    if records:
        result["records"] = _records(table)
    if keep_scores:
        result["scores"] = [{"claimed_id": c, "real_id": r, "sample_name": n, "score": s} for c, r, n, s in scores]
    return result


def inputs(db, input="raw image vector", **options):
    """Every image's network input: (float32 array images x length, row names "person/file")."""
    values = _values(dict(options, db=db, input=input))
    return _core.inputs(values)


def features(db, method="NPCA + Metric", **options):
    """Trains as experiment() does and returns a dict with "components" (the NPCA main
    components of every image, float32 images x hidden neurons; None for "MLP"), "hidden"
    (the classifier's first hidden layer outputs for the classifier methods with a hidden
    layer, else None), "names" (the rows) and "result" (the experiment's dict)."""
    values = _values(dict(options, db=db, method=method))
    out = _core.features(values)
    if out["status"] != "done":
        raise Refused(out["error"])
    return {"components": out["components"], "hidden": out["hidden"], "names": out["names"],
            "result": _json.loads(out["json"])}


def _grid_text(grid):
    entries = []
    for key, values in (grid or {}).items():
        name = key.replace("_", "-")
        if not isinstance(values, (list, tuple)):
            values = [values]
        texts = []
        for value in values:
            if isinstance(value, bool):
                texts.append("on" if value else "off")
            else:
                text = _text(name, value)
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


def sweep(db, seeds, grid=None, client=None, **options):
    """Every setting of the grid (a dict of option -> list of values) over every seed: the
    structure ``zarvik-cli sweep --grid ... --json`` prints, settings ranked by mean error.

    client: a dask.distributed.Client; each group of runs that share a trained NPCA (same
    seed and upstream settings) becomes one task on the cluster's workers, which must import
    zarvik (PYTHONPATH). Without one, the runs run here one after another.
    """
    seeds_text = _seeds_text(seeds)
    if "seed" in options:
        raise ValueError("option --seed: the sweep sets it per run; give seeds")
    base = _values(dict(options, db=db))
    grid_text = _grid_text(grid)
    # Read as the command line reads --seeds: at most 1000, each once, 0 to 2**32 - 1.
    seeds, groups = _core.plan(base, grid_text, seeds_text)
    if client is None:
        results = [_run_group(group) for group in groups]
    else:
        results = client.gather(client.map(_run_group, groups, pure=False))
    runs = [run for group in results for run in group]
    order = {seed: i for i, seed in enumerate(seeds)}
    runs.sort(key=lambda run: (run[0], order[run[1]]))
    return _json.loads(_core.sweep_json(base, grid_text, runs))
