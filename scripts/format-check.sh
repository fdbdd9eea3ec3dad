#!/usr/bin/env bash
# Fails when a tracked C++ file is not formatted as .clang-format says; lists the files.
set -euo pipefail
cd "$(dirname "$0")/.."
bad=()
while IFS= read -r f; do
  [ -f "$f" ] || continue
  clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done < <(git ls-files -co --exclude-standard '*.cc' '*.h' '*.cpp' '*.hpp')
if [ ${#bad[@]} -gt 0 ]; then
  echo "format-check: not formatted (run clang-format -i):"
  printf '  %s\n' "${bad[@]}"
  exit 1
fi
echo "format-check: ok"
