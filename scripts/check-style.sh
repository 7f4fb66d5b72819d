#!/usr/bin/env bash
# Checks the conventions the machine can keep: the C and C++ sources follow .clang-format
# (the nginx module keeps nginx's own style and is left out), the shell scripts (the
# package's maintainer scripts too) pass the shell linter, and every include keeps to its
# layer (scripts/check-layers.sh).
# Installs clang-format and shellcheck first when they are missing. Exit 1 on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
quovara_install_deps clang-format shellcheck

failed=0

mapfile -t sources < <(git ls-files '*.c' '*.cpp' '*.h' | grep -v '^host/nginx/ngx_http_')
if ! clang-format --dry-run --Werror "${sources[@]}"; then
  echo "check-style: format the files above with: clang-format -i FILE" >&2
  failed=1
fi

mapfile -t scripts < <(git ls-files '*.sh' .ci/run packaging/debian/postinst packaging/debian/postrm)
shellcheck "${scripts[@]}" || failed=1

bash scripts/check-layers.sh || failed=1

[ "$failed" -eq 0 ] && echo "check-style: clean"
exit "$failed"
