#!/usr/bin/python3
"""Coordinate search of the precise detector's weights on a fitting set of recordings.

  fit.py BUILD_DIR FIT_LIST [NAME=STEP ...]

FIT_LIST: a file with one "REC.wav TRUTH.json" pair per line. Each step tries every named
weight one step up and down and keeps a change that raises the objective: pooled per-second
MCC less a penalty where programme seconds kept fall under 0.98, pooled or in any one
recording (programme lost weighs more than commercials missed). Prints the best --set list.
"""
import subprocess, sys

DEFAULT_STEPS = {
    "cutCost": 0.5, "boundaryWeight": 0.2, "lengthWeight": 0.5, "repeatWeight": 0.5,
    "switchCost": 0.3, "lengthSigma": 0.05, "contentWeight": 0.2, "boundaryBias": 0.5,
    "repeatEndScore": 0.1, "minLengthScore": 0.1, "cutCostPerMinute": 0.25,
    "boundaryTimbre": 0.1, "boundaryLevel": 0.1, "boundaryFloor": 0.1, "boundaryLength": 0.1,
    "reachShare": 0.1, "reachMaxSeconds": 0.05,
}


def evaluate(build, pairs, values):
    args = [f"{build}/spotlift-accuracy"]
    for k, v in values.items():
        args += ["--set", f"{k}={v}"]
    for w, j in pairs:
        args += [w, j]
    out = subprocess.run(args, capture_output=True, text=True, check=True).stdout
    lost = []  # per recording: programme share lost beyond 0.02
    for line in out.splitlines():
        f = line.split()
        if len(f) > 7 and f[1] == "precise" and not line.startswith("pooled"):
            lost.append(max(0.0, 0.98 - float(f[7])))
        if line.startswith("pooled") and "precise" in line:
            mcc, kept = float(f[3]), float(f[7])
            each = sum(lost) / len(lost) if lost else 0.0
            return mcc - 4.0 * max(0.0, 0.98 - kept) - 2.0 * each, line
    raise RuntimeError(out)


def main():
    build, listing = sys.argv[1], sys.argv[2]
    pairs = [tuple(l.split()) for l in open(listing) if l.strip()]
    steps = dict(DEFAULT_STEPS)
    for a in sys.argv[3:]:
        k, v = a.split("=")
        steps[k] = float(v)
    values = {}
    base, line = evaluate(build, pairs, values)
    print("start", round(base, 4), line, flush=True)
    probe = subprocess.run([f"{build}/spotlift-accuracy", "--params"], capture_output=True, text=True, check=True).stdout
    defaults = {l.split("=")[0]: float(l.split("=")[1]) for l in probe.splitlines() if "=" in l}
    for rnd in range(4):
        improved = False
        for k, step in steps.items():
            for sign in (1, -1):
                trial = dict(values)
                current = trial.get(k, None)
                if current is None:
                    # the tool prints no defaults; take them from the first probe
                    current = defaults.get(k)
                    if current is None:
                        continue
                trial[k] = round(current + sign * step, 4)
                score, line = evaluate(build, pairs, trial)
                if score > base + 1e-4:
                    base, values, improved = score, trial, True
                    print(rnd, k, trial[k], round(score, 4), line, flush=True)
                    break
        if not improved:
            for k in steps:
                steps[k] /= 2
    print("best", " ".join(f"--set {k}={v}" for k, v in values.items()))


if __name__ == "__main__":
    main()
