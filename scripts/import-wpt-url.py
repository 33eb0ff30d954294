#!/usr/bin/env python3
"""Rewrites tests/url/data/ from a web-platform-tests checkout of url/resources.

    python3 scripts/import-wpt-url.py [folder]      (default: ../shared/wpt-url)

Only facts are kept: each case's input, base and expected results, one JSON
array a line, in the order the upstream files list them. Comments and prose
are left behind.

  urltestdata.jsonl  [input, base, href, origin, protocol, username, password,
                      host, hostname, port, pathname, search, hash]
                     or [input, base] where parsing must fail; base and origin
                     may be null
  toascii.jsonl,
  idna_test_v2.jsonl [input, output]; output null where the host must fail
"""

import json
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "url", "data")
URL_FIELDS = ("href", "origin", "protocol", "username", "password", "host", "hostname", "port", "pathname",
              "search", "hash")


def cases(folder, name):
    with open(os.path.join(folder, name), encoding="utf-8") as f:
        return [case for case in json.load(f) if isinstance(case, dict)]


def line(values):
    # ensure_ascii keeps lone surrogates and controls readable and lossless.
    return json.dumps(values, ensure_ascii=True, separators=(",", ":")) + "\n"


def url_case(case):
    head = [case["input"], case.get("base")]
    if case.get("failure"):
        return head
    return head + [case.get(field) for field in URL_FIELDS]


def host_case(case):
    return [case["input"], case["output"]]


def write(name, rows):
    with open(os.path.join(OUT, name), "w", encoding="ascii", newline="\n") as f:
        f.writelines(line(row) for row in rows)
    print(f"{name}: {len(rows)} cases")


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "..", "shared", "wpt-url")
    os.makedirs(OUT, exist_ok=True)
    write("urltestdata.jsonl", [url_case(c) for c in cases(folder, "urltestdata.json")])
    write("toascii.jsonl", [host_case(c) for c in cases(folder, "toascii.json")])
    write("idna_test_v2.jsonl", [host_case(c) for c in cases(folder, "IdnaTestV2.json")])


if __name__ == "__main__":
    main()
