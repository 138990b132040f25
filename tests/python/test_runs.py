"""A run that behaves in Python: stopped by Ctrl+C at its next loop, running beside other
threads without the interpreter's lock, every wrong value refused with a clear text, and help
that lists every option."""
import dis
import inspect
import os
import subprocess
import sys
import textwrap
import threading
import time

import numpy as np
import pytest

import zarvik
from zarvik._options import TABLE, default_value, keyword

# A child that starts a long training and sends itself SIGINT once its main thread is inside
# the core's call (seen in its frames, not guessed from a time). It prints where the training
# stopped and how long after the signal the exception came (the latency is measured by
# bench/bench_python.py; here it is only shown).
INTERRUPTED_CHILD = textwrap.dedent("""
    import dis, os, signal, sys, threading, time
    import numpy as np
    import zarvik
    rng = np.random.default_rng(0)
    X = rng.normal(size=(60, 40)).astype(np.float32) / 4
    y = np.repeat(np.arange(6), 10)
    target = sys.argv[1]
    main = threading.main_thread().ident
    sent = []

    def calling(name):
        # The offset of the call the main thread's frame `name` makes, when it makes one.
        frame = sys._current_frames().get(main)
        if frame is None or frame.f_code.co_name != name:
            return None
        ops = {i.offset: i.opname for i in dis.get_instructions(frame.f_code)}
        return frame.f_lasti if ops.get(frame.f_lasti, "").startswith(("CALL", "PRECALL")) else None

    def interrupt():
        # The same call seen twice, polls apart: the long call into the core, not one of the
        # quick ones before it.
        last = None
        while True:
            now = calling(sys.argv[2])
            if now is not None and now == last:
                break
            last = now
            time.sleep(0.01)
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    threading.Thread(target=interrupt, daemon=True).start()
    try:
        if target == "fit":
            zarvik.MLPClassifier(loops=10000, threads=1).fit(X, y)
        else:
            zarvik.experiment(db=target, loops=10000, threads=1)
        print("not interrupted")
    except KeyboardInterrupt as e:
        print("%s|%.3f" % (";".join(getattr(e, "__notes__", [])), time.monotonic() - sent[0]))
""")


@pytest.mark.parametrize("target, frame", [("fit", "_fit_network"), ("db", "experiment")], ids=["fit", "experiment"])
def test_ctrl_c_stops_a_long_training_at_its_next_loop(request, target, frame):
    if target == "db":
        target = request.getfixturevalue("db")
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(zarvik.__file__)))
    done = subprocess.run([sys.executable, "-c", INTERRUPTED_CHILD, target, frame], capture_output=True, text=True,
                          env=env, timeout=120)
    assert done.returncode == 0, done.stderr
    where, latency = done.stdout.strip().split("|")
    # Stopped between two loops of the 10,000, not after the last one.
    stopped = int(where.split("stopped after loop ")[1].split(" ")[0])
    assert 0 < stopped < 10000 and where.endswith("of 10000"), where
    print("KeyboardInterrupt %s s after SIGINT (%s)" % (latency, where))


def calling(thread, name):
    """The offset of the call that `thread`'s frame `name` is making, when it makes one."""
    frame = sys._current_frames().get(thread.ident)
    if frame is None or frame.f_code.co_name != name:
        return None
    ops = {i.offset: i.opname for i in dis.get_instructions(frame.f_code)}
    return frame.f_lasti if ops.get(frame.f_lasti, "").startswith(("CALL", "PRECALL")) else None


def test_other_threads_run_while_a_network_trains(db):
    rng = np.random.default_rng(1)
    X = rng.normal(size=(60, 200)).astype(np.float32) / 10
    y = np.repeat(np.arange(6), 10)
    worker = threading.Thread(target=lambda: zarvik.MLPClassifier(loops=40000, threads=1).fit(X, y))
    worker.start()
    # This thread sees the worker at the same call twice, polls apart, and runs an experiment of
    # its own meanwhile: the worker's training holds no lock that keeps Python out.
    last, inside = None, False
    while worker.is_alive() and not inside:
        now = calling(worker, "_fit_network")
        inside = now is not None and now == last
        last = now
        time.sleep(0.01)
    assert inside, "the training ended before another thread could run"
    zarvik.experiment(db=db, loops=5)
    assert calling(worker, "_fit_network") == last, "the worker's training ended first"
    worker.join()


def test_runs_in_two_threads_give_their_numbers_alone(db):
    def figures(seed):
        result = zarvik.experiment(db=db, seed=seed, method="NPCA + MLP", npca_loops=30, loops=30, threads=1)
        return {k: v for k, v in result.items() if k != "training_seconds"}

    alone = {seed: figures(seed) for seed in (2, 3)}
    side = {}
    threads = [threading.Thread(target=lambda s=s: side.__setitem__(s, figures(s))) for s in (2, 3)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert side == alone


@pytest.mark.parametrize("call, says", [
    (lambda db: zarvik.experiment(db=db, seed=None), "option --seed: None is no value"),
    (lambda db: zarvik.experiment(db=db, loops=None), "option --loops: None is no value"),
    (lambda db: zarvik.experiment(db=db, seed=1.5), r"option --seed: expected an integer, got 1.5 \(float\)"),
    (lambda db: zarvik.experiment(db=db, seed=True), r"option --seed: expected an integer, got True \(bool\)"),
    (lambda db: zarvik.experiment(db=db, reject=[1]), r"option --reject: expected a number, got \[1\]"),
    (lambda db: zarvik.experiment(db=db, metric={"Chess"}), "option --metric: expected an item text"),
    (lambda db: zarvik.experiment(db=db, curve=True), "option --curve: expected a file name, got True"),
    (lambda db: zarvik.experiment(db=db, records="yes"), "records: give True or False"),
    (lambda db: zarvik.experiment(db=3), "option --db: expected a text, got 3"),
    (lambda db: zarvik.sweep(db=db, seeds=[]), "option --seeds"),
    (lambda db: zarvik.sweep(db=db, seeds=None), "expected whole numbers, got None"),
    (lambda db: zarvik.sweep(db=db, seeds=[1], grid=[("loops", 3)]), "grid: give a dict"),
    (lambda db: zarvik.sweep(db=db, seeds=[1], grid={"layers": [1, None]}), "option --layers: None is no value of a grid"),
    (lambda db: zarvik.inputs(db=db, split=None), "option --split: None is no value"),
], ids=["seed-none", "loops-none", "seed-float", "seed-bool", "reject-list", "metric-set", "curve-bool",
        "records-text", "db-number", "seeds-empty", "seeds-none", "grid-list", "grid-none", "split-none"])
def test_wrong_values_raise_with_a_clear_text(db, call, says):
    with pytest.raises(ValueError, match=says):
        call(db)


@pytest.mark.parametrize("function, own", [
    (zarvik.experiment, {"db", "seed"}),
    (zarvik.inputs, {"db", "input"}),
    (zarvik.features, {"db", "method"}),
    # The sweep runs every fold itself: its folds, leave_one_out and inner_folds are its own.
    (zarvik.sweep, {"db", "seed", "fold", "inner-fold", "folds", "leave-one-out", "inner-folds"}),
], ids=["experiment", "inputs", "features", "sweep"])
def test_help_lists_every_option_with_its_default(function, own):
    parameters = inspect.signature(function).parameters
    text = function.__doc__
    for name, _, _, help_text in TABLE:
        if name in own:
            continue
        assert parameters[keyword(name)].default == default_value(name), name
        assert "%s=%r" % (keyword(name), default_value(name)) in text
        assert help_text.split("\n")[0] in text
    assert parameters["npca_hidden"].default == 20 and parameters["mirror"].default is False
