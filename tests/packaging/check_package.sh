#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package into a scratch folder and checks it the way the
# archive would: lintian reports no error or warning, and the package asks for
# what ククリナ loads at run time besides the libraries it links.
# Usage: check_package.sh BUILD_DIR
set -eu
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 \
  || { cat "$out/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$out"/kukurina_*.deb)

depends=$(dpkg-deb -f "$deb" Depends)
for need in libqt6widgets6 libqt6printsupport6 libqt6svg6 qt6-translations-l10n \
            fonts-ipafont-gothic fonts-ipafont-mincho libzip4 libxml2 libuchardet0; do
  echo "$depends" | grep -q "$need" || fail "Depends lacks $need: $depends"
done
for build_only in -dev cmake libbenchmark; do
  echo "$depends" | grep -q -- "$build_only" && fail "Depends names a build tool ($build_only): $depends"
done

# The installed program looks for its libraries where the system keeps them.
dpkg-deb -x "$deb" "$out/root"
readelf -d "$out/root/usr/bin/kukurina" | grep -E '\((RUN)?PATH\)' \
  && fail "the installed program carries a run path"

# The maintainer is whoever builds the package (DEBFULLNAME, DEBEMAIL); the
# project has no address to give. Without one, lintian's complaints about the
# missing address are the only ones let through.
maintainer=$(dpkg-deb -f "$deb" Maintainer)
echo "$maintainer" | grep -q 'kukurina\.org' && fail "a made-up address: $maintainer"
report=$(lintian --allow-root "$deb" 2>&1) || true
echo "$report"
case "$maintainer" in
  *"<"*"@"*">") ;;
  *) report=$(echo "$report" | grep -Ev '^E: kukurina: malformed-contact Maintainer |^W: kukurina: syntax-error-in-debian-changelog "(badly formatted trailer line|found eof where expected more change data or trailer)"') || true
     echo "(no maintainer address given: set DEBEMAIL to build a package an archive takes)" ;;
esac
echo "$report" | grep -Eq '^[EW]:' && fail "lintian"
echo "package $(basename "$deb") is clean"
