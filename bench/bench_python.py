#!/usr/bin/python3
"""The Python module beside other threads and under Ctrl+C:

  threads_ratio        wall time of two experiments in two threads / that of one alone (each
                       run keeps to one training thread; on two cores 1.0 means the two ran
                       fully side by side, 2.0 one after the other)
  processes_ratio      the same for two processes (forked), which share nothing: what the
                       machine gives two runs at once, the reference for threads_ratio
  fastest_threads_ratio  the fastest pair against the fastest run alone (least disturbed by
                       other work on a busy machine)
  threads_cpu_ratio    processor time of a run beside another / alone: 1.0 when the two
                       threads hold nothing up for each other
  interrupt_latency_s  seconds from SIGINT to KeyboardInterrupt in a 10,000-loop fit of the
                       default classifier (the median of five)

    PYTHONPATH=build/python bench/bench_python.py [--db ORL_DIR] [--repeat 5]
    taskset -c 0,1 ...                 # on two cores, as CI has them

Without --db the runs use a synthetic database of ORL's size written by zarvik-cli synth
(--cli, default build/zarvik-cli).
"""

import argparse
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import zarvik


def wall(work):
    start = time.monotonic()
    work()
    return time.monotonic() - start


def side_by_side_ratios(db, repeat):
    """Alone and side by side, taken in turns so that both see the same load: the medians' and
    the fastest runs' ratios (the fastest were disturbed least by other work on the cores), and
    the processor time a run takes beside another over that it takes alone."""
    options = dict(db=db, loops=1000, threads=1)
    zarvik.experiment(seed=1, **options)   # warm: the first run pays for the file cache
    alone, threads, processes, cpu_alone, cpu_beside = [], [], [], [], []

    def timed_run(seed, cpu):
        start = time.thread_time()
        zarvik.experiment(seed=seed, **options)
        cpu.append(time.thread_time() - start)

    def in_threads():
        other = threading.Thread(target=timed_run, args=(2, cpu_beside))
        other.start()
        timed_run(1, cpu_beside)
        other.join()

    def in_processes():
        pid = os.fork()
        if pid == 0:
            zarvik.experiment(seed=2, **options)
            os._exit(0)
        zarvik.experiment(seed=1, **options)
        os.waitpid(pid, 0)

    for _ in range(repeat):
        alone.append(wall(lambda: timed_run(1, cpu_alone)))
        threads.append(wall(in_threads))
        processes.append(wall(in_processes))
    median = statistics.median
    return {"threads_ratio": median(threads) / median(alone),
            "processes_ratio": median(processes) / median(alone),
            "fastest_threads_ratio": min(threads) / min(alone),
            "threads_cpu_ratio": median(cpu_beside) / median(cpu_alone),
            "one_run_s": median(alone)}


def interrupt_latency(db, repeat):
    d = zarvik.inputs(db=db, seed=1)
    latencies = []
    for _ in range(repeat):
        sent = []

        def interrupt():
            time.sleep(0.5)   # well inside the fit, which takes seconds
            sent.append(time.monotonic())
            os.kill(os.getpid(), signal.SIGINT)

        threading.Thread(target=interrupt).start()
        try:
            zarvik.MLPClassifier(loops=10000, threads=1, random_state=d.state).fit(d.X, d.y, training=d.training)
            raise SystemExit("the fit ended before the interrupt: give a larger database")
        except KeyboardInterrupt:
            latencies.append(time.monotonic() - sent[0])
    return statistics.median(latencies)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--db", help="the database (default: a synthetic one of ORL's size)")
    parser.add_argument("--cli", default=os.path.join("build", "zarvik-cli"))
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="zarvik-bench-") as tmp:
        db = args.db
        if db is None:
            db = os.path.join(tmp, "db")
            subprocess.run([args.cli, "synth", "--out", db, "--persons", "40", "--images", "10"], check=True,
                           capture_output=True)
        for name, value in side_by_side_ratios(db, args.repeat).items():
            print("%s %.3f" % (name, value))
        print("cores %d" % len(os.sched_getaffinity(0)))
        print("interrupt_latency_s %.4f" % interrupt_latency(db, args.repeat))


if __name__ == "__main__":
    sys.exit(main())
