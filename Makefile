# The two commands a fresh Debian 12 machine needs (run as root):
#   make run   install what is missing, build, start ククリナ on the sample data
#   make test  install what is missing, build, run every test under Xvfb
# and for installing it:
#   make install [PREFIX=/usr/local] [DESTDIR=...]
#   make package         a Debian package, kukurina_*.deb, in this folder
#   make screenshots     the README's pictures, taken from the real program
BUILD  ?= build
JOBS   ?= $(shell nproc)
PREFIX ?= /usr/local

DEBS = build-essential cmake pkg-config \
       qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-translations-l10n qt6-qpa-plugins \
       libgl-dev libbenchmark-dev libxdamage-dev libzip-dev libxml2-dev libuchardet-dev \
       fonts-ipafont-gothic fonts-ipafont-mincho fonts-noto-color-emoji \
       xvfb xauth x11-utils poppler-utils qpdf openbox \
       desktop-file-utils appstream dpkg-dev lintian \
       dbus dbus-daemon at-spi2-core python3 python3-pyatspi xdotool imagemagick \
       clang libclang-rt-14-dev acl attr zip unzip

.PHONY: run test build deps bench clean install package screenshots

deps:
	@missing=$$(for p in $(DEBS); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing: $$missing"; \
	  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	fi

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@mkdir -p $(BUILD)/data
	@[ -e $(BUILD)/data/kukudat2.txt ] || cp examples/kukudat2.txt $(BUILD)/data/kukudat2.txt
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display is available, so ククリナ cannot open its window; try it under a virtual one: xvfb-run -a make run"; \
	  exit 1; \
	fi
	cd $(BUILD)/data && ../kukurina

# The suite runs twice: in the ordinary build, whose warnings are errors, and
# once more in a build of the fast paths' plain twins (scalar loops, heap
# arrays), so that the plain code is compiled and checked as well.
test: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKUKU_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j $(JOBS)
	cmake -S . -B $(BUILD)-plain -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKUKU_WERROR=ON -DKUKU_PLAIN=ON -DKUKU_FUZZ=OFF
	cmake --build $(BUILD)-plain -j $(JOBS)
	cd $(BUILD)-plain && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j $(JOBS)

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The package is built in a folder of its own, with only what it holds:
# no tests, no fuzzer, no benchmarks.
PACKAGE_BUILD ?= $(BUILD)-package
package: deps
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKUKU_TESTS=OFF -UKUKU_MAINTAINER -UKUKU_SCREENSHOTS_URL
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	rm -f $(PACKAGE_BUILD)/kukurina_*.deb
	cd $(PACKAGE_BUILD) && cpack -G DEB
	cp $(PACKAGE_BUILD)/kukurina_*.deb .
	@echo "Built $$(ls kukurina_*.deb); install it with: apt-get install ./$$(ls kukurina_*.deb)"

screenshots: build
	scripts/kuku-session /usr/bin/python3 scripts/screenshots.py $(BUILD)/kukurina docs

bench: build
	$(BUILD)/bench/kukurina_bench

clean:
	rm -rf $(BUILD) $(BUILD)-plain
