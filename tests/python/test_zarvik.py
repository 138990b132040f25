"""The Python module gives the command line's numbers for the same settings."""
import json
import os
import subprocess

import pytest

import zarvik

CLI = os.environ["ZARVIK_CLI"]


def cli_json(*args):
    done = subprocess.run([CLI, *args, "--json"], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


def without_time(result):
    return {k: v for k, v in result.items() if k != "training_seconds"}


@pytest.mark.parametrize("options, args", [
    ({}, []),
    ({"method": "NPCA + Metric", "npca_hidden": 8, "npca_loops": 10, "mirror": True},
     ["--method", "NPCA + Metric", "--npca-hidden", "8", "--npca-loops", "10", "--mirror"]),
    ({"method": "NPCA + MLP", "loops": 15, "reject": 0.5, "scale": "1/8"},
     ["--method", "NPCA + MLP", "--loops", "15", "--reject", "0.5", "--scale", "1/8"]),
    ({"method": "NPCA + Metric", "metric": "Cosine", "npca_hidden": 8, "npca_loops": 10},
     ["--method", "NPCA + Metric", "--metric", "Cosine", "--npca-hidden", "8", "--npca-loops", "10"]),
    ({"method": "LBPH", "radius": 2, "grid_x": 4, "grid_y": 6},
     ["--method", "LBPH", "--radius", "2", "--grid-x", "4", "--grid-y", "6"]),
    ({"method": "Fisherfaces", "components": 2, "baseline_threshold": 900.5},
     ["--method", "Fisherfaces", "--components", "2", "--baseline-threshold", "900.5"]),
], ids=["default", "metric-mirror", "npca-mlp-reject", "cosine-metric", "lbph-parameters", "fisherfaces-threshold"])
def test_experiment_equals_cli(db, options, args):
    method = [m for m in zarvik.methods() if m["name"] == options.get("method", "MLP")][0]
    if not method["available"]:
        pytest.skip(method["unavailable"])
    mine = zarvik.experiment(db=db, seed=3, **options)
    theirs = cli_json("experiment", "--db", db, "--seed", "3", *args)
    assert without_time(mine) == without_time(theirs)
    assert mine["settings"]["seed"] == 3
    assert mine["version"] == zarvik.version()


def test_item_lists_are_the_cli_items():
    # The help's item lines, as --method, --metric and --input take them.
    text = subprocess.run([CLI, "experiment", "--help"], capture_output=True, text=True, check=True).stdout
    lines = {line.split()[0]: line.split(None, 1)[1] for line in text.splitlines()
             if line.startswith("  --") and line.split()[0] in ("--input", "--method", "--metric")
             and line.split(None, 1)[1].startswith('"')}
    for option, rows in (("--input", zarvik.input_types()), ("--method", zarvik.methods()),
                         ("--metric", zarvik.metrics())):
        assert [row["index"] for row in rows] == list(range(len(rows)))
        assert lines[option] == ", ".join('"%s"' % row["name"] for row in rows)
    cosine = [row for row in zarvik.metrics() if row["name"] == "Cosine"]
    assert len(cosine) == 1 and cosine[0]["kind"] == "plain" and cosine[0]["warning"] is None
    assert [row["kind"] for row in zarvik.metrics() if row["name"].startswith("NN")] == ["network"] * 4
    assert [row["name"] for row in zarvik.input_types() if not row["provided"]] == [
        "fourier re & im", "fourier re", "fourier im"]
    baselines = [row for row in zarvik.methods() if row["baseline"]]
    assert [row["name"] for row in baselines] == ["Eigenfaces", "Fisherfaces", "LBPH"]
    # A build without OpenCV's face module lists them too, unavailable, with the reason.
    assert all(row["available"] == (row["unavailable"] is None) for row in baselines)
    assert all(row["available"] for row in zarvik.methods() if not row["baseline"])
    assert all(row["trains"] == [] and row["candidates"] == "trained images" for row in baselines)


@pytest.mark.parametrize("options, says", [
    ({"npca_hidden": "many"}, "option --npca-hidden: expected an integer"),
    ({"method": "SVM"}, "option --method: unknown item"),
    ({"hidden": 3}, 'unknown option "--hidden"'),
    ({"mirror": "yes"}, "option --mirror is a flag"),
    ({"split": "custom"}, 'option --split: "custom" keeps the marks set by hand'),
], ids=["not-a-number", "unknown-item", "unknown-option", "flag-not-bool", "custom-split-teaches-nothing"])
def test_bad_options_raise_value_error_with_the_cli_text(db, options, says):
    with pytest.raises(ValueError, match=says):
        zarvik.experiment(db=db, **options)


def test_refusal_raises_with_its_text(db):
    # The metric network's pair of 4000 components cannot fit its input layer.
    with pytest.raises(zarvik.Refused, match="refused"):
        zarvik.experiment(db=db, method="NPCA + Metric", metric="NN only", npca_hidden=6000, layer1=4)


def test_records_feed_pandas(db):
    pandas = pytest.importorskip("pandas")
    result = zarvik.experiment(db=db, seed=2, loops=10, records=True)
    frame = pandas.DataFrame(result["records"])
    assert len(frame) == result["tested"]
    assert int((~frame["correct"].astype(bool)).sum()) == result["misclassified"]


def test_inputs_match_the_cli_npy(db, tmp_path):
    import numpy
    array, names = zarvik.inputs(db=db, input="raw image vector")
    out = tmp_path / "raw.npy"
    subprocess.run([CLI, "inputs", "--db", db, "--input", "raw image vector", "--out", str(out), "--format", "npy"],
                   check=True, capture_output=True)
    theirs = numpy.load(out)
    assert array.dtype == numpy.float32
    assert array.shape == theirs.shape == (36, 23 * 28)
    assert numpy.array_equal(array, theirs)
    assert len(names) == 36 and "/" in names[0]


def test_features_are_the_main_components(db):
    out = zarvik.features(db=db, npca_hidden=7, npca_loops=5)
    assert out["components"].shape == (36, 7)
    assert out["hidden"] is None
    mlp = zarvik.features(db=db, method="NPCA + MLP", npca_hidden=7, npca_loops=5, loops=5)
    assert mlp["hidden"].shape == (36, 30)
    assert (abs(mlp["hidden"]) <= 1).all()   # tanh outputs


def test_saved_network_recognises_alike(db, tmp_path):
    net = str(tmp_path / "n.zvn")
    trained = zarvik.experiment(db=db, seed=4, loops=10, save_net=net)
    loaded = zarvik.experiment(db=db, seed=4, load_net=net)
    assert loaded["summary"] == trained["summary"]


GRID = {"npca_hidden": [6, 8], "metric": ["Euclidian", "L0"]}
GRID_TEXT = "npca-hidden=6,8 metric=Euclidian,L0"
BASE = {"method": "NPCA + Metric", "npca_loops": 8}


def test_sweep_equals_cli_grid_and_its_single_runs(db):
    mine = zarvik.sweep(db=db, seeds=[1, 2], grid=GRID, **BASE)
    theirs = cli_json("sweep", "--db", db, "--seeds", "1,2", "--grid", GRID_TEXT, "--method", "NPCA + Metric",
                      "--npca-loops", "8")
    strip = lambda s: [(g["setting"], g["statistics"]) for g in s["grid"]]
    assert strip(mine) == strip(theirs)
    means = [g["statistics"]["error_percent"]["mean"] for g in mine["grid"]]
    assert means == sorted(means)
    for entry in mine["grid"]:
        settings = {k.replace("-", "_"): v for k, v in entry["settings"].items()}
        alone = [zarvik.experiment(db=db, seed=s, **BASE, **settings)["error_percent"] for s in (1, 2)]
        assert entry["statistics"]["error_percent"]["mean"] == sum(alone) / 2


def test_sweep_on_a_dask_cluster_equals_the_local_sweep(db):
    distributed = pytest.importorskip("distributed")
    local = zarvik.sweep(db=db, seeds=[1, 2], grid=GRID, **BASE)
    path = os.path.dirname(os.path.dirname(zarvik.__file__))
    env = {"PYTHONPATH": path}
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                                  env=env) as cluster, distributed.Client(cluster) as client:
        remote = zarvik.sweep(db=db, seeds=[1, 2], grid=GRID, client=client, **BASE)
    strip = lambda s: [(g["setting"], g["statistics"], [r["result"]["summary"] for r in g["runs"]]) for g in s["grid"]]
    assert strip(remote) == strip(local)


def test_scores_are_the_score_file_lines(db, tmp_path):
    path = tmp_path / "scores.txt"
    result = zarvik.experiment(db=db, seed=2, loops=10, scores=True)
    zarvik.experiment(db=db, seed=2, loops=10, scores=str(path))
    lines = path.read_text().split("\n")
    lines = [line for line in lines if line and not line.startswith("#")]
    assert len(result["scores"]) == len(lines) == result["tested"] * 6   # 6 taught persons
    first = lines[0].split()
    mine = result["scores"][0]
    assert [mine["claimed_id"], mine["real_id"], mine["sample_name"]] == first[:3]
    assert mine["score"] == pytest.approx(float(first[3]), rel=1e-6)
    genuine = sum(s["claimed_id"] == s["real_id"] for s in result["scores"])
    assert genuine == result["tested"]


@pytest.mark.parametrize("seeds, says", [
    (range(1, 1002), "at most 1000 seeds"),
    ([1.5], "expected whole numbers, got 1.5"),
    ([2, 2.0], "expected whole numbers, got 2.0"),
    (["3"], "expected whole numbers, got '3'"),
    ([True], "expected whole numbers, got True"),
    ([-1], "option --seeds"),
    ([2 ** 32], "option --seeds"),
    ([10 ** 30], "option --seeds"),
    ([4, 4], "seed 4 is given twice"),
    ([], "option --seeds"),
], ids=["1001-seeds", "fraction", "float-of-a-whole", "text", "bool", "negative", "beyond-32-bits", "huge",
        "duplicate", "none"])
def test_sweep_seeds_are_checked_as_the_cli_checks_them(db, seeds, says):
    with pytest.raises(ValueError, match=says):
        zarvik.sweep(db=db, seeds=seeds, loops=1)


def test_sweep_keeps_the_seed_order_given(db):
    numpy = pytest.importorskip("numpy")
    out = zarvik.sweep(db=db, seeds=[numpy.int64(3), 1, 2], loops=2)
    assert [run["seed"] for run in out["grid"][0]["runs"]] == [3, 1, 2]
    assert zarvik.sweep(db=db, seeds=5, loops=2)["grid"][0]["runs"][0]["seed"] == 5


def test_results_name_their_protocol_and_eer_is_of_the_scores(db):
    metric = zarvik.experiment(db=db, method="NPCA + Metric", npca_loops=5, scores=True)
    assert metric["candidates"] == metric["settings"]["candidates"] == "all"
    assert metric["eer"] is not None and "acceptance_eer" not in metric
    mlp = zarvik.experiment(db=db, loops=5)
    assert mlp["candidates"] == "training"
    assert mlp["acceptance_eer"] is not None
    none = zarvik.experiment(db=db, loops=5, split="50/100")
    assert none["eer"] is None and none["acceptance_eer"] is None
    out = zarvik.sweep(db=db, seeds=[1], grid={"candidates": ["all", "training"]}, method="NPCA + Metric",
                       npca_loops=5)
    assert sorted(g["candidates"] for g in out["grid"]) == ["all", "training"]


def test_a_database_of_more_persons_than_the_old_tables_held(tmp_path):
    # 120 persons: 70 beyond the 50 the original's tables held, all loaded and taught.
    path = str(tmp_path / "many")
    subprocess.run([CLI, "synth", "--out", path, "--persons", "120", "--images", "3"], check=True,
                   capture_output=True)
    mine = zarvik.experiment(db=path, seed=2, method="NPCA + Metric", npca_loops=5)
    theirs = cli_json("experiment", "--db", path, "--seed", "2", "--method", "NPCA + Metric", "--npca-loops", "5")
    assert (mine["classes"], mine["images"], mine["tested"]) == (120, 360, 120)
    assert without_time(mine) == without_time(theirs)


def _differences():
    """Paired differences of every kind scipy treats apart: distinct, tied, with zeros, short
    and long (above 50 the normal approximation), drawn from a fixed generator."""
    import random
    rng = random.Random(33)
    cases = [[0.5], [1.0, -2.0], [3.0, 3.0, -3.0]]
    for n in (4, 7, 10, 20, 49, 50, 51, 80):
        cases.append([rng.gauss(0.3, 1.0) for _ in range(n)])                       # distinct
        cases.append([rng.choice([-1.5, -0.5, 0.5, 1.0, 2.5]) for _ in range(n)])    # ties
        cases.append([rng.choice([-1.0, 0.0, 0.5, 2.0]) for _ in range(n)])          # ties and zeros
    return cases


def test_paired_test_is_scipys_wilcoxon_and_t_interval():
    stats = pytest.importorskip("scipy.stats")
    import warnings
    for d in _differences():
        mine = zarvik.paired_test(d)
        nonzero = [x for x in d if x != 0]
        if nonzero:
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                theirs = stats.wilcoxon(d)
            assert mine["wilcoxon_statistic"] == pytest.approx(float(theirs.statistic), abs=1e-9), d
            assert mine["wilcoxon_p"] == pytest.approx(float(theirs.pvalue), rel=1e-9, abs=1e-15), d
        else:
            assert mine["wilcoxon_p"] is None
        n = len(d)
        mean = sum(d) / n
        assert mine["mean_difference"] == pytest.approx(mean, rel=1e-12, abs=1e-15)
        if n >= 2:
            sd = (sum((x - mean) ** 2 for x in d) / (n - 1)) ** 0.5
            # scipy's t.ppf inverts its own t.cdf to about 2e-10 only; the quantile here
            # inverts that cdf to the last bit.
            half = float(stats.t.ppf(0.975, n - 1)) * sd / n ** 0.5
            assert (mine["ci95_high"] - mine["ci95_low"]) / 2 == pytest.approx(half, rel=1e-8)
            assert (mine["ci95_high"] + mine["ci95_low"]) / 2 == pytest.approx(mean, rel=1e-9, abs=1e-12)
            quantile = zarvik._core.t_quantile(0.975, n - 1)
            assert float(stats.t.cdf(quantile, n - 1)) == pytest.approx(0.975, rel=1e-14)
        else:
            assert mine["ci95_low"] is None


def test_folds_test_every_image_once_a_seed_as_the_cli_sweep_runs_them(db):
    tested = {}
    for fold in (1, 2, 3):
        result = zarvik.experiment(db=db, seed=4, loops=3, folds=3, fold=fold, records=True)
        assert result["protocol"] == "3-fold cross-validation, fold %d" % fold
        for r in result["records"]:
            key = (r["class"], r["sample"])
            tested[key] = tested.get(key, 0) + 1
    assert len(tested) == 36 and set(tested.values()) == {1}
    mine = zarvik.sweep(db=db, seeds=[4, 5], folds=3, loops=3)
    theirs = cli_json("sweep", "--db", db, "--seeds", "4,5", "--folds", "3", "--loops", "3")
    runs = mine["grid"][0]["runs"]
    assert [(r["seed"], r["fold"]) for r in runs] == [(s, f) for s in (4, 5) for f in (1, 2, 3)]
    assert [without_time(r["result"]) for r in runs] == [without_time(r["result"]) for r in theirs["runs"]]
    assert mine["grid"][0]["statistics"] == theirs["statistics"]


def test_split_lists_are_the_cli_lists_and_are_followed(db, tmp_path):
    lists = zarvik.split(db=db, seed=6, train_per_person=2)
    subprocess.run([CLI, "info", "--db", db, "--seed", "6", "--train-per-person", "2", "--save-train-list",
                    str(tmp_path / "train.txt"), "--save-test-list", str(tmp_path / "test.txt")], check=True,
                   capture_output=True)
    assert (tmp_path / "train.txt").read_text().split() == lists["training"]
    assert (tmp_path / "test.txt").read_text().split() == lists["test"]
    assert len(lists["training"]) == 12 and len(lists["test"]) == 24
    followed = zarvik.experiment(db=db, seed=1, loops=3, train_list=str(tmp_path / "train.txt"),
                                 test_list=str(tmp_path / "test.txt"), records=True)
    assert followed["tested"] == 24


def test_pairs_are_the_cli_pairs_and_run_as_the_cli_runs_them(db, tmp_path):
    path = tmp_path / "pairs.txt"
    text = zarvik.pairs(db=db, folds=3, per_fold=10, seed=7, out=str(path))
    done = subprocess.run([CLI, "pairs", "--db", db, "--folds", "3", "--per-fold", "10", "--seed", "7"],
                          capture_output=True, text=True, check=True)
    assert text == done.stdout == path.read_text()
    mine = zarvik.experiment(db=db, seed=2, loops=5, pairs=str(path))
    theirs = cli_json("experiment", "--db", db, "--seed", "2", "--loops", "5", "--pairs", str(path))
    assert without_time(mine) == without_time(theirs)
    assert len(mine["fold_accuracy"]) == 3
    assert mine["genuine_pairs"] == mine["impostor_pairs"] == 30


def test_a_setting_chosen_on_validation_equals_the_cli_choice(db):
    grid = {"loops": [2, 12]}
    mine = zarvik.sweep(db=db, seeds=[1, 2], grid=grid, select="validation", inner_folds=2)
    theirs = cli_json("sweep", "--db", db, "--seeds", "1,2", "--grid", "loops=2,12", "--select", "validation",
                      "--inner-folds", "2")
    assert mine["selection"] == theirs["selection"]
    assert [r["seed"] for r in mine["selection"]["repetitions"]] == [1, 2]
    assert all(len(g["runs"]) == 2 for g in mine["grid"])   # the validation runs are no test runs
    with pytest.raises(ValueError, match="give grid too"):
        zarvik.sweep(db=db, seeds=[1], select="validation")


def test_a_baseline_runs_every_protocol_of_the_networks(db, tmp_path):
    lbph = [m for m in zarvik.methods() if m["name"] == "LBPH"][0]
    if not lbph["available"]:
        pytest.skip(lbph["unavailable"])
    r = zarvik.experiment(db=db, method="LBPH", seed=2, curves=True, scores=True)
    assert r["candidates"] == "training" and r["rmse_training"] is None
    # Its answers have no rejection curve of a classifier; its scores are minus distances.
    assert r["curves"]["acceptance"] is None
    assert all(s["score"] <= 0 for s in r["scores"])
    folds = zarvik.experiment(db=db, method="Eigenfaces", folds=3, fold=1)
    assert folds["tested"] == 12   # 6 persons x 6 images: a third of each tested
