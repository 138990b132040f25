#!/usr/bin/python3
"""The workbench's networks in scikit-learn's hands, on ORL: the database's arrays and split
from zarvik.inputs, a Pipeline of NPCA and the nearest-neighbour MetricClassifier tuned by
GridSearchCV on the training images, the best one measured on the test images, and its DET
curve drawn by zarvik.plot.

    PYTHONPATH=build/python scripts/orl_grid_search.py --db ORL_DIR [--out det.png] [--seed 1]

(or with the package installed: pip install --no-build-isolation . in a venv). Needs Debian's
python3-sklearn and python3-matplotlib.
"""

import argparse

import numpy as np
from sklearn.model_selection import GridSearchCV
from sklearn.pipeline import Pipeline

import zarvik
import zarvik.plot


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--db", required=True, help="the ORL database (one directory per person)")
    parser.add_argument("--out", default="det.png", help="the DET picture to write")
    parser.add_argument("--seed", type=int, default=1, help="the seed of the split and the networks")
    args = parser.parse_args()

    # Every image's input, its person and the split the seed draws (5 training images a person).
    d = zarvik.inputs(db=args.db, seed=args.seed, scale="1/8")
    train, test = d.training, ~d.training

    pipeline = Pipeline([("npca", zarvik.NPCA(npca_loops=100, random_state=args.seed)),
                         ("nn", zarvik.MetricClassifier())])
    grid = {"npca__npca_hidden": [20, 30, 45], "nn__metric": ["Euclidian", "Hamming", "Chess"]}
    search = GridSearchCV(pipeline, grid, cv=5, n_jobs=2).fit(d.X[train], d.y[train])
    best = search.best_estimator_
    print("best:", search.best_params_, "cross-validated accuracy %.3f" % search.best_score_)
    print("test accuracy %.3f (%d images)" % (best.score(d.X[test], d.y[test]), test.sum()))

    # Minus the distance to each person's nearest training image: genuine for the image's own
    # person, impostor for every other one.
    scores = best.decision_function(d.X[test])
    own = np.zeros(scores.shape, dtype=bool)
    own[np.arange(len(own)), d.y[test]] = True
    label = "NPCA %d + %s" % (search.best_params_["npca__npca_hidden"], search.best_params_["nn__metric"])
    figure = zarvik.plot.det(genuine=scores[own], impostor=scores[~own], label=label)
    figure.savefig(args.out)
    print("DET written to", args.out)


if __name__ == "__main__":
    main()
