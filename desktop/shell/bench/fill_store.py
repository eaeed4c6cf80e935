#!/usr/bin/env python3
"""Fills a data folder for the window benchmark: writes Claude Code history with N findings
(one GitHub token in every record, a fifth of them distinct, 50 records a file, 40 projects)
and scans it with the real core through the test host.

  fill_store.py ROOT N HOST

ROOT gets the subfolders data, home, claude and codex; HOST is the built qvn-e2e-host.
"""
import json
import os
import random
import subprocess
import sys
import time
import uuid


def write_history(root, n):
    rng = random.Random(n)
    letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
    tokens = ["ghp_" + "".join(rng.choice(letters) for _ in range(36)) for _ in range(max(1, n // 5))]
    per_file = 50
    for f in range((n + per_file - 1) // per_file):
        project = f % 40
        folder = os.path.join(root, "claude", "projects", f"-home-dev-project-{project}")
        os.makedirs(folder, exist_ok=True)
        session = str(uuid.UUID(int=rng.getrandbits(128)))
        name = str(uuid.UUID(int=rng.getrandbits(128))) + ".jsonl"
        with open(os.path.join(folder, name), "w") as out:
            for r in range(min(per_file, n - f * per_file)):
                record = {
                    "type": "user",
                    "sessionId": session,
                    "cwd": f"/home/dev/project-{project}",
                    "timestamp": f"2026-03-0{1 + r % 9}T10:00:00Z",
                    "message": {
                        "role": "user",
                        "content": "please deploy with GITHUB_TOKEN=" + rng.choice(tokens)
                        + " and report back",
                    },
                }
                out.write(json.dumps(record) + "\n")
    for sub in ("data", "home", "codex"):
        os.makedirs(os.path.join(root, sub), exist_ok=True)


def scan(root, host):
    env = dict(os.environ, QVN_HOME=root + "/data", HOME=root + "/home",
               CLAUDE_CONFIG_DIR=root + "/claude", CODEX_HOME=root + "/codex")
    p = subprocess.Popen([host], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True)
    call = json.dumps({"cmd": "start_scan", "args": {"options": {"mode": "full"}}})
    p.stdin.write(json.dumps({"id": 1, "type": "post", "text": call}) + "\n")
    p.stdin.flush()
    started = time.time()
    for line in p.stdout:
        message = json.loads(line)
        if message.get("type") == "event" and message["name"] in ("scan://finished", "scan://error"):
            print(message["name"], f"{time.time() - started:.1f} s", str(message["payload"])[:300])
            break
    p.stdin.close()
    p.wait()


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    write_history(sys.argv[1], int(sys.argv[2]))
    scan(sys.argv[1], sys.argv[3])
