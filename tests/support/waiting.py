"""Waiting for a condition with a deadline, and failing, as the test scripts do."""
import sys
import time


def fail(what):
    print(f"FAIL: {what}", flush=True)
    sys.exit(1)


def wait_for(what, condition, deadline=30, poll=0.05):
    """condition's first true value within deadline seconds; the script fails otherwise."""
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(poll)
    fail(f"timed out waiting for {what}")
