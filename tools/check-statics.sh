#!/usr/bin/env bash
# Fails, naming the lines, when code under src/ keeps state in a static variable: state that lives
# as long as the run has an owner (main, the application root or the object that uses it) and is
# passed down. Constants (static const, static constexpr) are fine, and so is a std::once_flag that
# guards a library's own one-time set-up.
set -euo pipefail
cd "$(dirname "$0")/../src"

pattern='^\s+static\s+(?!(inline\s+)?(const|constexpr)\b|std::once_flag\b)[^(;]*[;={]'
if grep -rnP "$pattern" --include='*.cpp' --include='*.h' .; then
  echo "Statics holding state (above): give that state an owner instead." >&2
  exit 1
fi
