"""The workbench's networks as scikit-learn estimators, fitted on arrays.

    MLPClassifier     the classifier with rejection ("MLP"), one output per class
    NPCA              the recirculation network: transform gives the main components,
                      inverse_transform the reconstruction from them
    MetricClassifier  nearest neighbour on the components by a metric of "NPCA + Metric",
                      the metric network's items included

Constructor keywords are the command line's option names ('_' for '-') with the same
defaults; random_state is the seed of the workbench's generator ("srand"), or the
GeneratorState that zarvik.inputs() and every fit hand back. A fit trains exactly as the
workbench's Init NN and Learn All do, so that on a database's arrays, with its split and the
state the workbench has at that point, it gives the workbench's weights bit for bit::

    d = zarvik.inputs(db="orl_faces", seed=1)
    mlp = zarvik.MLPClassifier(random_state=d.state).fit(d.X, d.y, training=d.training)
    mlp.predict(d.X[~d.training])         # "Recognize all" on the test images of seed 1

fit(X, y, training=mask) keeps every row in the database the network trains on (the rows
not marked take part in the shuffles and draws, as a database's test images do) and trains
on the marked ones; without a mask every row trains. Chained networks continue the
generator: NPCA(random_state=d.state), then MLPClassifier(random_state=npca.state_after_)
on npca.transform(d.X) gives the workbench's "NPCA + MLP".
"""

import numbers as _numbers

import numpy as _np
from sklearn.base import BaseEstimator, ClassifierMixin, ClassNamePrefixFeaturesOutMixin, TransformerMixin
from sklearn.utils.multiclass import check_classification_targets
from sklearn.utils.validation import check_array, check_is_fitted

from . import _core
from ._state import GeneratorState
from ._options import TABLE as _TABLE
from ._options import default_value as _default
from ._options import keyword as _keyword
from ._options import option_values as _option_values

__all__ = ["GeneratorState", "MLPClassifier", "NPCA", "MetricClassifier"]

_METRICS = [row["name"] for row in _core.metrics()]
_NETWORK_METRICS = {row["name"] for row in _core.metrics() if row["kind"] == "network"}


def _state(random_state):
    """The generator state a fit starts from: a GeneratorState as it is; a seed 0..2**32 - 1
    as "srand" seeds (the state is the seed)."""
    if isinstance(random_state, GeneratorState):
        return random_state.value
    if isinstance(random_state, _numbers.Integral) and not isinstance(random_state, bool):
        if 0 <= int(random_state) <= 0xFFFFFFFF:
            return int(random_state)
        raise ValueError("random_state: a seed is 0 to 4294967295, as srand takes it, got %r" % (random_state,))
    if random_state is None:
        raise ValueError("random_state=None: give a seed (0 to 4294967295, as srand takes it) or the "
                         "GeneratorState of zarvik.inputs(); the workbench's networks draw from its own "
                         "generator, so a fit repeats bit for bit")
    raise ValueError("random_state: give a seed (an integer) or a zarvik.GeneratorState, got %r; numpy's "
                     "generators do not draw the workbench's numbers" % (random_state,))


def _training(training, rows):
    if training is None:
        return _np.ones(rows, dtype=bool)
    mask = _np.asarray(training)
    if mask.dtype != bool or mask.shape != (rows,):
        raise ValueError("training: give a bool array of one mark per row (%d), got %s of shape %s" %
                         (rows, mask.dtype, mask.shape))
    if not mask.any():
        raise ValueError("training: no row is marked for training")
    return mask


def _options_help(names):
    lines = []
    for name, _, _, text in _TABLE:
        if name in names:
            lines.append("    %s=%r" % (_keyword(name), _default(name)))
            lines.extend("        " + line for line in text.split("\n"))
    return "\n".join(lines)


class _Network(BaseEstimator):
    """What the three estimators share: the options of their network, its fit on rows."""

    _network = None

    def _options(self):
        names = _core.row_options(self._network)
        return _option_values({_keyword(n): getattr(self, _keyword(n)) for n in names}, allowed=set(names))

    def _fit_network(self, X, classes, class_count, training):
        out = _core.fit(self._network, self._options(), X, classes.astype(_np.int32), class_count,
                        training.astype(_np.uint8), _state(self.random_state))
        self.state_after_ = GeneratorState(out["state"])
        self.rmse_training_ = out["rmse_training"]
        return [_np.ascontiguousarray(w) for w in out["weights"]]

    def _check_x(self, X):
        check_is_fitted(self)
        return self._validate_data(X, dtype=_np.float32, reset=False)


def _keep(estimator, parameters):
    # scikit-learn's rule: the constructor stores its parameters as they are, and nothing else.
    for name, value in parameters.items():
        if name != "self":
            setattr(estimator, name, value)


def _documented(cls):
    names = _core.row_options(cls._network)
    cls.__doc__ = cls.__doc__.rstrip() + "\n\n    Parameters (as zarvik-cli's options, '_' for '-'):\n" + \
        _options_help(names) + "\n    random_state=1\n        the seed of the generator (srand), or a " \
        "GeneratorState\n"
    return cls


def _labels(y):
    check_classification_targets(y)
    classes, index = _np.unique(y, return_inverse=True)
    return classes, index


@_documented
class MLPClassifier(ClassifierMixin, _Network):
    """The classifier with rejection: tanh layers without bias, one output per class, taught +1
    on the row's class and -1 on the others.

    Fitted attributes: classes_, weights_ (one float32 matrix per layer, neurons x inputs),
    state_after_, rmse_training_ (the workbench's rmse over the training rows), n_features_in_.
    decision_function gives the output layer (for two classes output 1 minus output 0),
    predict_proba its softmax, predict the winning output's class (reject=True: -1 where the
    rejection threshold `reject` rejects it, as the workbench's verdict says "rejected"),
    uncertainty the verdict's uncertainty.
    """

    _network = "classifier"

    def __init__(self, layers=None, layer1=None, layer2=None, loops=100, reject=1.0, step_from=None, step_to=None,
                 no_constant_step=False, no_adaptive_step=False, range=None, width=None, gauss=False, threads=None,
                 random_state=1):
        _keep(self, locals())

    def fit(self, X, y, training=None):
        """Trains on the rows marked in training (every row without it); see the module."""
        X, y = self._validate_data(X, y, dtype=_np.float32, reset=True)
        self.classes_, index = _labels(y)
        self.weights_ = self._fit_network(X, index, len(self.classes_), _training(training, len(X)))
        return self

    def _decisions(self, X):
        X = self._check_x(X)
        reject = float(self.reject) if self.reject is not None else 1.0
        return _core.decisions(self.weights_, X, len(self.classes_), reject)

    def decision_function(self, X):
        outputs = self._decisions(X)[0]
        if len(self.classes_) == 2:
            return outputs[:, 1] - outputs[:, 0]
        return outputs

    def predict_proba(self, X):
        outputs = self._decisions(X)[0]
        if len(self.classes_) == 2:
            p1 = 1.0 / (1.0 + _np.exp(-(outputs[:, 1] - outputs[:, 0]).astype(_np.float64)))
            return _np.column_stack([1.0 - p1, p1])
        e = _np.exp(outputs.astype(_np.float64) - outputs.max(axis=1, keepdims=True))
        return e / e.sum(axis=1, keepdims=True)

    def predict(self, X, reject=False):
        _, winner, _, rejected = self._decisions(X)
        labels = self.classes_[winner]
        if not reject:
            return labels
        if labels.dtype.kind in "iuf":
            labels = labels.astype(_np.result_type(labels.dtype, _np.int8))
        else:
            labels = labels.astype(object)
        labels[rejected] = -1
        return labels

    def uncertainty(self, X):
        """The verdict's uncertainty of every row, 0 (sure) to 1."""
        return self._decisions(X)[2]


@_documented
class NPCA(ClassNamePrefixFeaturesOutMixin, TransformerMixin, _Network):
    """The recirculation network: input -> npca_hidden tanh neurons -> input, taught to
    reproduce its input. transform gives the hidden outputs (the main components),
    inverse_transform the network's reconstruction from components.

    Fitted attributes: weights_ (the hidden and the output layer's matrices), n_components_,
    state_after_, rmse_training_, n_features_in_. y is not used.
    """

    _network = "recirculation"

    def __init__(self, npca_hidden=20, npca_loops=100, step_from=None, step_to=None, no_constant_step=False,
                 no_adaptive_step=False, range=None, width=None, gauss=False, threads=None, random_state=1):
        _keep(self, locals())

    def fit(self, X, y=None, training=None):
        """Trains on the rows marked in training (every row without it); see the module."""
        X = self._validate_data(X, dtype=_np.float32, reset=True)
        # Classes play no part in what NPCA learns: the rows as one class keep their order,
        # which is what its shuffles follow.
        self.weights_ = self._fit_network(X, _np.zeros(len(X), dtype=_np.int32), 1, _training(training, len(X)))
        self.n_components_ = self.weights_[0].shape[0]
        return self

    @property
    def _n_features_out(self):
        return self.n_components_

    def transform(self, X):
        return _core.layer_outputs(self.weights_, self._check_x(X), 1)

    def inverse_transform(self, X):
        check_is_fitted(self)
        X = check_array(X, dtype=_np.float32)
        if X.shape[1] != self.n_components_:
            raise ValueError("inverse_transform takes rows of %d components, got %d" % (self.n_components_, X.shape[1]))
        return _core.layer_outputs(self.weights_[1:], X, 1)

    def _more_tags(self):
        return {"preserves_dtype": [_np.float32]}


@_documented
class MetricClassifier(ClassifierMixin, _Network):
    """Nearest neighbour on main components, as "NPCA + Metric" recognises against training
    images ("Recognize training", --candidates training): the distance by `metric` from a row to
    every fitted row, the class of the nearest (equal distances: the lower class, then the
    earlier row; no number sorts last). The metric network's items ("NN + abs", ...) train the
    metric network on the fitted rows first (loops, layers, layer1, ...); the plain metrics train
    nothing.

    Fitted attributes: classes_, fit_X_ (the rows marked for training, class by class),
    fit_y_ (their class indexes), fit_index_ (their rows in the X given to fit),
    metric_weights_ (the metric network's matrices, or None), state_after_, n_features_in_.
    kneighbors gives distances and rows of fit's X; decision_function minus the distance to
    each class's nearest row (-inf for a class without a fitted row): the scores of the
    workbench's score files.
    """

    _network = "metric"

    def __init__(self, metric="Euclidian", l0=0.07, layers=None, layer1=None, layer2=None, loops=100,
                 step_from=None, step_to=None, no_constant_step=False, no_adaptive_step=False, range=None,
                 width=None, gauss=False, threads=None, random_state=1):
        _keep(self, locals())

    def _metric_index(self):
        if isinstance(self.metric, str) and self.metric in _METRICS:
            return _METRICS.index(self.metric)
        raise ValueError("option --metric: unknown item %r; the items are %s" %
                         (self.metric, ", ".join('"%s"' % m for m in _METRICS)))

    def _l0(self):
        values = _option_values({"l0": self.l0}, allowed={"l0"})
        return float(values["l0"]) if "l0" in values else 0.07

    def fit(self, X, y, training=None):
        """Keeps the rows marked in training as the candidates (and trains the metric network
        on them for its items); see the module."""
        X, y = self._validate_data(X, y, dtype=_np.float32, reset=True)
        self.classes_, index = _labels(y)
        train = _training(training, len(X))
        metric = self._metric_index()
        if _METRICS[metric] in _NETWORK_METRICS:
            self.metric_weights_ = self._fit_network(X, index, len(self.classes_), train)
        else:
            # Nothing is trained, but the settings are checked as a training checks them.
            self._options()
            self.metric_weights_ = None
            self.state_after_ = GeneratorState(_state(self.random_state))
            self.rmse_training_ = None
        rows = _np.flatnonzero(train)
        self.fit_index_ = rows[_np.argsort(index[rows], kind="stable")]
        self.fit_X_ = _np.ascontiguousarray(X[self.fit_index_])
        self.fit_y_ = index[self.fit_index_]
        return self

    def distances(self, X):
        """The distance of every row of X to every fitted row (rows of fit_X_)."""
        X = self._check_x(X)
        return _core.distances(self._metric_index(), self._l0(), X, self.fit_X_, self.metric_weights_)

    def _order(self, d):
        # Ascending, equal values in the fitted order, NaN last: a recognition run's order.
        return _np.argsort(d, axis=1, kind="stable")

    def predict(self, X):
        order = self._order(self.distances(X))
        return self.classes_[self.fit_y_[order[:, 0]]]

    def decision_function(self, X):
        d = self.distances(X)
        scores = _np.full((len(d), len(self.classes_)), -_np.inf, dtype=_np.float32)
        for c in range(len(self.classes_)):
            mine = self.fit_y_ == c
            if mine.any():
                scores[:, c] = _np.fmax.reduce(-d[:, mine], axis=1)
        if len(self.classes_) == 2:
            return scores[:, 1] - scores[:, 0]
        return scores

    def kneighbors(self, X=None, n_neighbors=1, return_distance=True):
        """The n_neighbors nearest fitted rows of every row of X: (distances, rows of the X
        given to fit), nearest first. Without X, those of every fitted row, itself left out."""
        check_is_fitted(self)
        if isinstance(n_neighbors, bool) or not isinstance(n_neighbors, _numbers.Integral) or n_neighbors < 1:
            raise ValueError("n_neighbors: give a whole number from 1, got %r" % (n_neighbors,))
        itself = X is None
        d = self.distances(self.fit_X_ if itself else X)
        available = len(self.fit_index_) - (1 if itself else 0)
        if n_neighbors > available:
            raise ValueError("n_neighbors=%d: %d fitted rows can be neighbours" % (n_neighbors, available))
        order = self._order(d)
        if itself:
            keep = order != _np.arange(len(order))[:, None]
            order = order[keep].reshape(len(order), -1)
        order = order[:, :n_neighbors]
        rows = self.fit_index_[order]
        if not return_distance:
            return rows
        return _np.take_along_axis(d, order, axis=1), rows
