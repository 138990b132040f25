"""The networks as scikit-learn estimators: fitted on a database's arrays with its split and
generator state they are the workbench's networks bit for bit; they follow scikit-learn's
conventions and work in its pipelines and searches."""
import struct
import subprocess
import warnings

import numpy as np
import pytest
from sklearn.base import clone
from sklearn.exceptions import NotFittedError
from sklearn.model_selection import GridSearchCV, cross_val_score
from sklearn.pipeline import Pipeline
from sklearn.utils.estimator_checks import check_estimator

import zarvik
from zarvik import _core
from zarvik._options import default_value, keyword


def read_networks(path):
    """The networks of a saved-network file, by role: (sizes, weight matrices)."""
    data = open(path, "rb").read()
    at = 8 + 4 + 8 + 4 + 8 + 12 + 1 + 20
    (count,) = struct.unpack_from("<I", data, at)
    at += 4
    networks = {}
    for _ in range(count):
        role, layers = struct.unpack_from("<Ii", data, at)
        at += 8
        sizes = struct.unpack_from("<%di" % layers, data, at)
        at += 4 * layers + 5 * 4 + 7 + 4
        matrices = []
        for l in range(1, layers):
            n = sizes[l] * sizes[l - 1]
            matrices.append(np.frombuffer(data, dtype="<f4", count=n, offset=at).reshape(sizes[l], sizes[l - 1]))
            at += 4 * n
        networks[{0: "MLP", 1: "NPCA", 2: "NNMetric"}[role]] = matrices
    return networks


def same_bits(a, b):
    return len(a) == len(b) and all(x.shape == y.shape and x.tobytes() == y.tobytes() for x, y in zip(a, b))


def records_of(result, persons):
    winner = np.array([persons.index(r["winner"]) for r in result["records"]])
    return result["records"], winner


# method, the run's own options, and how the estimators rebuild it from inputs()
WORKBENCH_CASES = [
    ("MLP", {"loops": 40}),
    ("NPCA + MLP", {"npca_hidden": 12, "npca_loops": 30, "loops": 30, "reject": 0.15}),
    ("NPCA + Metric", {"npca_hidden": 12, "npca_loops": 30, "candidates": "training"}),
    ("NPCA + Metric", {"npca_hidden": 8, "npca_loops": 20, "candidates": "training", "metric": "NN + abs",
                       "layers": 2, "layer1": 6, "loops": 10}),
]


@pytest.mark.parametrize("database", ["synthetic", "orl"])
@pytest.mark.parametrize("method, options", WORKBENCH_CASES, ids=["mlp", "npca-mlp", "npca-metric", "npca-nn-abs"])
def test_estimators_are_the_workbench_bit_for_bit(request, database, method, options, tmp_path):
    path = request.getfixturevalue("db" if database == "synthetic" else "orl")
    seed = 5
    net_file = str(tmp_path / "net.zvn")
    run = zarvik.experiment(db=path, seed=seed, method=method, records=True, save_net=net_file, **options)
    saved = read_networks(net_file)
    d = zarvik.inputs(db=path, seed=seed)
    test = ~d.training & ~d.mirrored
    records, winner = records_of(run, d.persons)
    assert len(records) == test.sum()

    state = d.state
    X = d.X
    if method != "MLP":
        npca = zarvik.NPCA(npca_hidden=options["npca_hidden"], npca_loops=options["npca_loops"],
                           random_state=state).fit(X, training=d.training)
        assert same_bits(npca.weights_, saved["NPCA"])
        X, state = npca.transform(X), npca.state_after_
    if method == "NPCA + Metric":
        network = {k: options[k] for k in ("metric", "layers", "layer1", "loops") if k in options}
        nn = zarvik.MetricClassifier(random_state=state, **network).fit(X, d.y, training=d.training)
        if "NNMetric" in saved:
            assert same_bits(nn.metric_weights_, saved["NNMetric"])
        distance, rows = nn.kneighbors(X[test])
        assert np.array_equal(distance[:, 0], np.array([r["distance"] for r in records], dtype=np.float32))
        assert np.array_equal(d.y[rows[:, 0]], winner)
        assert np.array_equal(nn.predict(X[test]), winner)
    else:
        mlp = zarvik.MLPClassifier(loops=options["loops"], reject=options.get("reject", 1.0), random_state=state)
        mlp.fit(X, d.y, training=d.training)
        assert same_bits(mlp.weights_, saved["MLP"])
        assert np.array_equal(mlp.predict(X[test]), winner)
        outputs = mlp.decision_function(X[test])
        assert np.array_equal(outputs.max(axis=1), np.array([r["max_response"] for r in records], dtype=np.float32))
        assert np.array_equal(mlp.uncertainty(X[test]), np.array([r["uncertainty"] for r in records], dtype=np.float32))
        rejected = np.array([r["rejected"] for r in records], dtype=bool)
        assert np.array_equal(mlp.predict(X[test], reject=True) == -1, rejected)
        if "reject" in options:
            assert rejected.any(), "a threshold that rejects nothing tests no rejection"


def test_inputs_give_the_split_and_the_old_pair(db, cli):
    d = zarvik.inputs(db=db, seed=7)
    x, names = d
    assert x is d.X and names == d.names
    assert d.X.shape == (36, 23 * 28) and d.y.shape == d.training.shape == d.mirrored.shape == (36,)
    assert [d.persons[c] for c in d.y] == [n.split("/")[0] for n in d.names]
    # The marks as the command line's tree lists them for the same seed.
    listing = subprocess.run([cli, "info", "--db", db, "--seed", "7", "--list"], capture_output=True, text=True,
                             check=True).stdout.split("\ntraining\n")[0].split("\nall\n")[1]
    marked = [line.strip().endswith("*") for line in listing.splitlines() if line.startswith("    ")]
    assert marked == list(d.training)
    assert not d.mirrored.any()
    mirrored = zarvik.inputs(db=db, seed=7, mirror=True)
    assert list(mirrored.mirrored) == [False, True] * 36
    assert isinstance(d.state, zarvik.GeneratorState) and d.state != zarvik.GeneratorState(7)


ESTIMATORS = [
    # The adaptive step, made for face vectors of hundreds of small values, makes the
    # classifier's accuracy on two-feature blobs a matter of the draw; a small fixed step suits them.
    zarvik.MLPClassifier(loops=30, step_from=0.05, no_adaptive_step=True),
    zarvik.NPCA(npca_hidden=3, npca_loops=10),
    zarvik.MetricClassifier(),
    zarvik.MetricClassifier(metric="NN + abs", layers=2, layer1=8, loops=20),
]
ESTIMATOR_IDS = ["mlp", "npca", "metric", "metric-network"]


@pytest.mark.parametrize("estimator", ESTIMATORS, ids=ESTIMATOR_IDS)
def test_scikit_learns_estimator_checks(estimator):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        check_estimator(estimator)


@pytest.mark.parametrize("estimator, network", [(zarvik.MLPClassifier(), "classifier"),
                                                (zarvik.NPCA(), "recirculation"),
                                                (zarvik.MetricClassifier(), "metric")],
                         ids=["mlp", "npca", "metric"])
def test_keywords_are_the_settings_with_their_defaults(estimator, network):
    params = estimator.get_params()
    assert params.pop("random_state") == 1
    assert set(params) == {keyword(name) for name in _core.row_options(network)}
    for name in _core.row_options(network):
        assert params[keyword(name)] == default_value(name), name
    doc = type(estimator).__doc__
    assert all(keyword(name) + "=" in doc for name in _core.row_options(network))


def blobs(classes=3, per_class=20, features=5, seed=0):
    rng = np.random.default_rng(seed)
    centres = rng.normal(scale=3.0, size=(classes, features))
    X = np.concatenate([c + 0.3 * rng.normal(size=(per_class, features)) for c in centres]).astype(np.float32)
    y = np.repeat(np.arange(classes), per_class)
    return X / np.abs(X).max(), y


@pytest.mark.parametrize("estimator", [zarvik.MLPClassifier(loops=60),
                                       zarvik.MetricClassifier(metric="NN + abs", layers=2, layer1=8, loops=40)],
                         ids=["mlp", "metric-network"])
def test_classifiers_learn_separable_classes(estimator):
    # What scikit-learn's check_classifiers_train asks, on face-like data: many small values.
    X, y = blobs()
    order = np.random.default_rng(1).permutation(len(X))
    est = clone(estimator).fit(X[order], y[order])
    assert est.score(X, y) > 0.83
    decision = est.decision_function(X)
    assert np.array_equal(est.classes_[decision.argmax(axis=1)], est.predict(X))
    binary = clone(estimator).fit(X[y < 2], y[y < 2])
    assert binary.decision_function(X[y < 2]).shape == (40,)
    assert np.array_equal((binary.decision_function(X[y < 2]) > 0).astype(int), binary.predict(X[y < 2]))
    if hasattr(est, "predict_proba"):
        p = est.predict_proba(X)
        assert np.allclose(p.sum(axis=1), 1.0) and np.array_equal(p.argmax(axis=1), decision.argmax(axis=1))
    with pytest.raises(ValueError, match="features"):
        est.predict(X[:, :3])


def test_random_state_seeds_as_srand_and_repeats():
    X, y = blobs()
    fit = lambda state: zarvik.MLPClassifier(loops=5, random_state=state).fit(X, y)
    assert same_bits(fit(3).weights_, fit(zarvik.GeneratorState(3)).weights_)
    assert same_bits(fit(3).weights_, fit(3).weights_)
    assert not same_bits(fit(3).weights_, fit(4).weights_)
    assert fit(3).state_after_ == fit(3).state_after_ != zarvik.GeneratorState(3)


@pytest.mark.parametrize("state, says", [
    (None, "random_state=None: give a seed"),
    (-1, "a seed is 0 to 4294967295"),
    (2 ** 32, "a seed is 0 to 4294967295"),
    (1.5, "give a seed"),
    (np.random.RandomState(0), "numpy's generators"),
], ids=["none", "negative", "huge", "float", "numpy"])
def test_bad_random_states_are_refused(state, says):
    X, y = blobs()
    with pytest.raises(ValueError, match=says):
        zarvik.MLPClassifier(loops=2, random_state=state).fit(X, y)


@pytest.mark.parametrize("estimator, says", [
    (zarvik.MLPClassifier(loops="many"), "option --loops: expected an integer"),
    (zarvik.MLPClassifier(gauss="yes"), "option --gauss is a flag"),
    (zarvik.NPCA(npca_hidden=2.5), "option --npca-hidden: expected an integer, got 2.5"),
    (zarvik.MetricClassifier(metric="Cityblock"), "option --metric: unknown item"),
    (zarvik.MetricClassifier(metric="NN + abs", loops=None), "option --loops: None is no value"),
], ids=["text-for-integer", "text-for-flag", "float-for-integer", "unknown-metric", "none-for-a-default"])
def test_bad_settings_raise_with_the_command_lines_words(estimator, says):
    X, y = blobs()
    with pytest.raises(ValueError, match=says):
        estimator.fit(X, y)


def test_rows_that_cannot_be_trained_on_are_refused():
    X, y = blobs(classes=2, per_class=60)
    # Classes of any size: as many images of a person as a database holds.
    assert zarvik.MLPClassifier(loops=5).fit(X, y).score(X, y) > 0.9
    wide = np.zeros((4, 10305), dtype=np.float32)
    with pytest.raises(ValueError, match="rows of 10305 values: a network layer takes at most 10304"):
        zarvik.NPCA().fit(wide)
    with pytest.raises(ValueError, match="no row is marked for training"):
        zarvik.NPCA().fit(X[:4], training=np.zeros(4, dtype=bool))


def test_rejected_rows_are_minus_one_whatever_the_labels():
    X, y = blobs()
    names = np.array(["ann", "bob", "cy"])[y]
    mlp = zarvik.MLPClassifier(loops=3, reject=0.01).fit(X, names)
    labels = mlp.predict(X, reject=True)
    rejected = labels == -1
    assert 0 < rejected.sum() < len(X)
    assert set(labels[~rejected]) <= set(names)
    assert np.array_equal(labels[~rejected], mlp.predict(X)[~rejected])
    numeric = zarvik.MLPClassifier(loops=3, reject=0.01).fit(X, y + 1).predict(X, reject=True)
    assert numeric.dtype.kind == "i" and np.array_equal(numeric == -1, rejected)


def test_npca_reconstructs_through_its_components():
    X, _ = blobs(features=12)
    npca = zarvik.NPCA(npca_hidden=4, npca_loops=30).fit(X)
    components = npca.transform(X)
    assert components.shape == (len(X), 4) and components.dtype == np.float32
    # The output layer run on the components is the network's own reconstruction.
    assert npca.inverse_transform(components).tobytes() == _core.layer_outputs(npca.weights_, X, 2).tobytes()
    assert list(npca.get_feature_names_out()) == ["npca%d" % i for i in range(4)]
    with pytest.raises(ValueError, match="rows of 4 components"):
        npca.inverse_transform(X)


def test_kneighbors_without_rows_leaves_each_row_out():
    X, y = blobs()
    training = np.arange(len(X)) % 3 != 0
    nn = zarvik.MetricClassifier(metric="Hamming").fit(X, y, training=training)
    assert np.array_equal(nn.fit_index_, np.flatnonzero(training))
    distance, rows = nn.kneighbors(n_neighbors=2)
    assert not (rows == nn.fit_index_[:, None]).any()
    assert (distance[:, 0] <= distance[:, 1]).all()
    d = nn.distances(X[nn.fit_index_])
    for i, row in enumerate(nn.fit_index_):
        d[i, i] = np.inf
        assert distance[i, 0] == d[i].min()
    with pytest.raises(ValueError, match="n_neighbors"):
        nn.kneighbors(X, n_neighbors=0)


def test_pipeline_search_and_cross_validation_on_orl(orl):
    d = zarvik.inputs(db=orl, seed=1, scale="1/8")
    X, y = d.X[d.training], d.y[d.training]
    pipe = Pipeline([("npca", zarvik.NPCA(npca_loops=20)), ("nn", zarvik.MetricClassifier())])
    grid = {"npca__npca_hidden": [10, 20], "nn__metric": ["Euclidian", "Chess"]}
    one = GridSearchCV(pipe, grid, cv=3).fit(X, y)
    two = GridSearchCV(pipe, grid, cv=3, n_jobs=2).fit(X, y)
    assert np.array_equal(one.cv_results_["mean_test_score"], two.cv_results_["mean_test_score"])
    assert one.best_score_ > 0.8
    test = ~d.training & ~d.mirrored
    assert two.score(d.X[test], d.y[test]) > 0.8
    scores = cross_val_score(pipe, X, y, cv=3, n_jobs=2)
    assert np.array_equal(scores, cross_val_score(pipe, X, y, cv=3))
    # The split's marks go to each step of a pipeline as they go to each estimator.
    both = Pipeline([("npca", zarvik.NPCA(npca_loops=10, random_state=d.state)), ("nn", zarvik.MetricClassifier())])
    both.fit(d.X, d.y, npca__training=d.training, nn__training=d.training)
    alone = zarvik.NPCA(npca_loops=10, random_state=d.state).fit(d.X, training=d.training)
    assert same_bits(both.named_steps["npca"].weights_, alone.weights_)
