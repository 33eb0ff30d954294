#!/usr/bin/env bash
# Counts the instructions each parser spends per URL on the benchmark's
# realistic set, under callgrind. Unlike times, the counts are the same from
# run to run whatever else the machine is doing, so small changes show.
#   bench/url/count-instructions.sh [path/to/url_bench] [passes]
# Only the passes after a warm-up pass are counted (the benchmark toggles
# callgrind's collection around them).
set -euo pipefail

bench="${1:-build-perf/bench/url/url_bench}"
passes="${2:-3}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

declare -A per_url
for parser in ours glib curl; do
  urls="$(valgrind --tool=callgrind --callgrind-out-file="$out/$parser.out" \
            --collect-atstart=no \
            "$bench" --count_only="$parser" --ratio_passes="$passes" 2>/dev/null)"
  total="$(sed -n 's/^summary: //p; s/^totals: //p' "$out/$parser.out" | head -n 1 | cut -d' ' -f1)"
  per_url[$parser]="$(( total / (passes * urls) ))"
  printf '%-5s %8d instructions per URL\n' "$parser" "${per_url[$parser]}"
done
fastest="${per_url[curl]}"
[ "${per_url[glib]}" -lt "$fastest" ] && fastest="${per_url[glib]}"
awk -v a="${per_url[ours]}" -v b="$fastest" 'BEGIN { printf "Instructions ours / fastest reference: %.3f\n", a / b }'
