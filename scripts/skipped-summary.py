#!/usr/bin/python3
"""Prints each skipped test of the last ctest run with the reason it gave.

GoogleTest writes the reason on the line after "<file>:<line>: Skipped"; an
end-to-end script writes a line that starts with "skipped:" and exits 77.
"""
import re
import sys

log = open(sys.argv[1], encoding="utf-8", errors="replace").read()
skipped = []
for block in re.split(r"\n-{58}\n\n", log):
    m = re.search(r"^\d+/\d+ Test: (.*)$", block, re.M)
    if not m:
        continue
    name = m.group(1).split("  # ")[0]
    g = re.search(r": Skipped\n(.*)\n", block) or re.search(r"^skipped: (.*)$", block, re.M)
    if g and ("SKIPPED ]" in block or "Skip" in block.split("<end of output>")[-1]):
        skipped.append((name, g.group(1).strip() or "(no reason given)"))
if skipped:
    reasons = {}
    for name, reason in skipped:
        reasons.setdefault(reason, []).append(name)
    print(f"{len(skipped)} tests skipped:")
    for reason, names in sorted(reasons.items()):
        shown = ", ".join(names[:3]) + (f" and {len(names) - 3} more" if len(names) > 3 else "")
        print(f"  {reason}: {shown}")
