"""Stands in for the default browser: writes down the arguments it was
started with, one JSON line per launch, and exits."""
import json
import sys

with open(sys.argv[1], "a") as log:
    log.write(json.dumps(sys.argv[2:]) + "\n")
