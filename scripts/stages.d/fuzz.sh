#!/usr/bin/env bash
# A short, bounded run of every libFuzzer target.
set -euo pipefail
exec bash "$(dirname "$0")/../fuzz"
