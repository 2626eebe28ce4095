"""Checks a reply to the phone's "panel" request as the phone's side reads it: python3 check_panel.py <reply file>
<state>. Prints each problem and exits 1 when there is one."""

import json
import re
import sys

reply_file, state = sys.argv[1], sys.argv[2]
with open(reply_file, encoding="utf-8") as f:
    panel = json.load(f)
problems = []


def check(condition, problem):
    if not condition:
        problems.append(problem)


def kind(key, *types):
    value = panel.get(key)
    # A Boolean is an int to Python: the types are compared exactly.
    check(type(value) in types, f"{key} is {value!r}, not {' or '.join(t.__name__ for t in types)}")


check(panel.get("ok") is True, "ok is not true")
check("status" not in panel, "the command center added a status")
for key in ("keeps", "holding", "lidClosed", "snoozed", "canMeasure"):
    kind(key, bool)
for key in ("headline", "detail", "mode", "preset", "host", "modeLine"):
    kind(key, str)
for key in ("holds", "agents", "watch", "warnings"):
    kind(key, list)
kind("checkIn", int)
check(panel.get("mode") in ("off", "auto", "on"), "an unknown mode")
check(panel.get("preset") in ("longest", "balanced", "speed"), "an unknown preset")
for flag in ("autoApprove", "wakeNeedsSetup"):
    check(panel.get(flag, True) is True, f"{flag} is there without being true")

battery_keys = {"numbers", "battery", "batteryLine", "batteryState", "figure", "figureCaption", "drawLine"}
if state == "no-battery":
    check(not battery_keys & panel.keys(), f"battery keys without a battery: {sorted(battery_keys & panel.keys())}")
else:
    numbers = panel.get("numbers", {})
    check(type(numbers.get("pct")) is int, "numbers.pct is no integer")
    check(type(numbers.get("h")) is float, "numbers.h is no fraction")
    check(type(numbers.get("w", 0.0)) is float, "numbers.w is no fraction")
    state_line = panel.get("batteryState", "")
    if state == "charging":
        check(numbers.get("charging") is True and numbers.get("plugged") is True, "not charging on the charger")
        check(state_line.endswith(" · charging"), f"batteryState {state_line!r}")
        check(panel.get("figureCaption") == "on battery with the lid closed (charger in now)", "the charger's caption")
    else:
        check(numbers.get("charging") is False and numbers.get("plugged") is False, "not draining")
        check(re.fullmatch(r"\d+% · \d+(\.\d)?% an hour now", state_line), f"batteryState {state_line!r}")
if state == "draining":
    check(panel.get("weekLine") == "3 sessions · ≈12 Wh saved", f"weekLine {panel.get('weekLine')!r}")
    check(panel.get("weekTitle") == "2 h working, lid closed", f"weekTitle {panel.get('weekTitle')!r}")

for problem in problems:
    print(problem)
sys.exit(1 if problems else 0)
