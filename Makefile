# The two commands a fresh Debian 12 machine needs (run as root):
#   make run   install what is missing, build, start ククリナ on the sample data
#   make test  install what is missing, build, run every test under Xvfb
BUILD ?= build
JOBS  ?= $(shell nproc)

DEBS = build-essential cmake pkg-config \
       qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-translations-l10n qt6-qpa-plugins \
       libgl-dev libbenchmark-dev \
       fonts-ipafont-gothic fonts-ipafont-mincho \
       xvfb xauth x11-utils poppler-utils \
       clang libclang-rt-14-dev

.PHONY: run test build deps bench clean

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

test: build
	cd $(BUILD) && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j $(JOBS)

bench: build
	$(BUILD)/bench/kukurina_bench

clean:
	rm -rf $(BUILD)
