#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# ククリナ is free software under GPL-3.0-or-later, and says so everywhere
# it is asked: the LICENSE file, each source file's header, the AppStream
# data, the Debian copyright file. No address is given that does not exist.
src=$1
fail() { echo "FAIL: $*"; exit 1; }

cmp -s "$src/LICENSE" /usr/share/common-licenses/GPL-3 || fail "LICENSE is not the GPL-3 text"
missing=$(find "$src" -path "$src/build*" -prune -o -path "$src/.git" -prune -o \
            \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name '*.py' -o -name '*.sh' \) -print |
          while read -r f; do
            head -n 3 "$f" | grep -q 'SPDX-License-Identifier: GPL-3.0-or-later' || echo "$f"
          done)
[ -z "$missing" ] || fail "no SPDX header in: $missing"
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$src/packaging/org.kukurina.Kukurina.metainfo.xml" \
  || fail "metainfo licence"
grep -q '^License: GPL-3.0-or-later$' "$src/packaging/copyright" || fail "copyright licence"
grep -rq 'LicenseRef-proprietary' "$src/packaging" "$src/cmake" && fail "a proprietary licence is still named"
grep -rqE 'https?://[^ ]*kukurina' "$src/packaging" "$src/cmake" && fail "an address of ours that does not exist"
echo "licence named everywhere"
