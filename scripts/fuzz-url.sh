#!/usr/bin/env bash
# Fuzzes the URL parser with libFuzzer for a number of seconds (default 60).
#   scripts/fuzz-url.sh [seconds]
# Builds with clang in $FUZZ_BUILD_DIR (default build/fuzz), seeds the corpus
# with the inputs of the URL conformance data in tests/url/data, and exits
# non-zero on a finding. Without clang it says so and exits 0.
set -euo pipefail

seconds="${1:-60}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build/fuzz}"
data="$root/tests/url/data"

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz-url: clang++ not found; skipped"
  exit 0
fi

generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
cmake -S "$root/tests/fuzz" -B "$build" "${generator[@]}" \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target url_fuzzer >/dev/null

# Seed corpus: one file per "input" (and "base") string of the WPT data.
corpus="$build/corpus"
mkdir -p "$corpus"
python3 - "$data" "$corpus" <<'PY'
import hashlib, json, os, sys
data, out = sys.argv[1], sys.argv[2]
# URL cases start with input and base; host cases with a host, which is put
# into an address the way the conformance tests do.
for name, is_host in (("urltestdata.jsonl", False), ("toascii.jsonl", True), ("idna_test_v2.jsonl", True)):
    with open(os.path.join(data, name), encoding="ascii") as cases:
        for line in cases:
            case = json.loads(line)
            values = [case[0]] if is_host else case[:2]
            for value in values:
                if not isinstance(value, str):
                    continue
                if is_host:
                    value = "https://" + value + "/x"
                seed = value.encode("utf-8", "surrogatepass")
                with open(os.path.join(out, hashlib.sha1(seed).hexdigest()), "wb") as f:
                    f.write(seed)
PY
echo "fuzz-url: $(ls "$corpus" | wc -l) corpus entries, running for ${seconds}s"

# The artifacts of a finding go to the build directory, never the repository.
mkdir -p "$build/artifacts"
# Its progress lines go to a log; the summary, or the finding, to the terminal.
log="$build/fuzz.log"
if "$build/url_fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
     -artifact_prefix="$build/artifacts/" -print_final_stats=1 "$corpus" >"$log" 2>&1; then
  grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log"
else
  status=$?
  tail -n 60 "$log"
  echo "fuzz-url: finding, see $log and $build/artifacts/"
  exit "$status"
fi
