# Front door: `make run` and `make test` set up a fresh Debian 12 machine and do the rest.
# The build folders are those of CMakePresets.json's default, sanitizer and release presets.
BUILD := build
ASAN_BUILD := build-asan
JOBS ?= $(shell nproc)
# Warnings are errors in every build the targets below configure, `make run` as well as
# `make test`: a setting that differed between them would change every compile command, and
# each would rebuild everything the other built.
WERROR = -DPELKAROSH_WERROR=ON
# Debian packages the build and the tests need (docs/packages.md says what each is for).
PACKAGES := cmake g++ make pkg-config libx11-dev libxext-dev libsm-dev libice-dev libfreetype-dev libfontconfig-dev \
            libpng-dev libstb-dev libgtest-dev libbenchmark-dev fonts-wine xvfb xdotool x11-utils x11-apps \
            desktop-file-utils appstream icewm openbox valgrind dpkg-dev lintian man-db clang-format-14 xsettingsd \
            libdbus-1-3 dbus at-spi2-core python3 libglib2.0-bin
# The Wayland backend's headers and protocol files, and its real-window tests: a headless
# compositor, its screenshots and real keys; Xwayland for the start-up benchmark's X11 row.
PACKAGES += libwayland-dev wayland-protocols libxkbcommon-dev sway grim wtype xwayland
# Those of the screen reader tests, of the session manager's logout (xfce4-session), of the
# window managers' frames (blackbox, jwm) and of the software catalogue's check, installed
# without the packages they recommend (speech synthesisers, sound servers, desktop themes, ffmpeg:
# well over a hundred more packages that no test uses).
LEAN_PACKAGES := python3-pyatspi gir1.2-atspi-2.0 orca zenity xfce4-session blackbox jwm appstream-compose
# Those of `make fuzz` alone: clang and libFuzzer for the fuzzing harnesses.
FUZZ_PACKAGES := clang-14 libfuzzer-14-dev
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps configure build run test format-check asan soak valgrind golden bench bench-startup bench-startup-wayland bench-startup-a11y deb fuzz clean

all: build

missing = $$(for p in $(1); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'ok installed' || echo $$p; done)
deps:
	@missing="$(call missing,$(PACKAGES))"; lean="$(call missing,$(LEAN_PACKAGES))"; \
	if [ -n "$$missing$$lean" ]; then \
	  echo "Installing:" $$missing $$lean; \
	  $(SUDO) apt-get update && \
	  { [ -z "$$missing" ] || DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y $$missing; } && \
	  { [ -z "$$lean" ] || DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y --no-install-recommends $$lean; }; \
	fi

configure: deps
	cmake --preset default $(WERROR)

build: configure
	cmake --build --preset default -j $(JOBS)

run: build
	@tools/run.sh $(BUILD)/app/pelkarosh

# Every check, in stages that each say what they do; the first one that fails stops the run
# and is named.
stage = @printf '\n===== make test, stage %s =====\n' '$(1)'; $(2) || \
  { printf '\n===== make test stopped: stage %s failed =====\n' '$(1)'; exit 1; }
test:
	$(call stage,1/7: set-up (packages),$(MAKE) --no-print-directory deps)
	$(call stage,2/7: configure (warnings are errors),cmake --preset default $(WERROR))
	$(call stage,3/7: format check (clang-format 14),tools/check-format.sh)
	$(call stage,4/7: build,cmake --build --preset default -j $(JOBS))
	$(call stage,5/7: unit tests,ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -LE realwindow)
	$(call stage,6/7: real-window tests,ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -L realwindow)
	$(call stage,7/7: sanitizer build and tests,$(MAKE) --no-print-directory asan)
	@printf '\n===== make test: every stage passed =====\n'

# The unit suite and the short random input run again under AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer, in their own build folder, without benchmarks or real windows.
asan: deps
	cmake --preset sanitizer $(WERROR)
	cmake --build --preset sanitizer -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -LE realwindow

# Whether every source is formatted as .clang-format says.
format-check:
	tools/check-format.sh

# A million random input steps (not part of make test). PELKAROSH_SEED replays a run, and
# PELKAROSH_EVENTS sets its length; without a seed each run takes a new one and prints it.
soak: build
	PELKAROSH_EVENTS=$${PELKAROSH_EVENTS:-1000000} PELKAROSH_SEED=$${PELKAROSH_SEED:-$$(date +%s)} \
	  $(BUILD)/tests/reliability_tests --gtest_filter='RandomInput.*'

# The real program under valgrind's memcheck on a private Xvfb: start, input, close (not part
# of make test).
valgrind: build
	tools/valgrind.sh $(BUILD)/app/pelkarosh

# Rewrites the reference images in tests/golden/ from the current build.
golden: build
	PELKAROSH_UPDATE_GOLDEN=1 ctest --test-dir $(BUILD) -R Golden --output-on-failure

# Frame benchmarks: gradients, canvas primitives and button paints (Release build).
bench: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target pelkarosh_bench canvas_bench
	build-release/bench/pelkarosh_bench
	build-release/bench/canvas_bench

# Start-up against a minimal Xlib window and xlogo on a private Xvfb (not part of `make test`).
# ROUNDS=N changes the number of rounds (41); VARIANTS="NAME=PROGRAM ..." runs other builds of
# the program in the same rounds and compares them with this one (docs/performance.md).
bench-startup: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target pelkarosh startup_probe floor_window
	bench/startup/run.sh build-release $${ROUNDS:-41} $(VARIANTS)

# Start-up on Wayland in one private headless sway (not part of make test): launch to the first
# frame committed and to it showing on the output, and peak memory, against a bare wl_shm client
# of the same size and colour, and beside the program on X11 through Xwayland. ROUNDS and
# VARIANTS as for bench-startup.
bench-startup-wayland: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target pelkarosh wayland_startup_probe bare_wayland_window
	bench/startup/wayland.sh build-release $${ROUNDS:-41} $(VARIANTS)

# Start-up with an accessibility bus and its registry running (not part of make test): first
# paint with the bridge on and off, the time to registration, the added memory, idle CPU.
bench-startup-a11y: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target pelkarosh startup_probe
	bench/startup/a11y.sh build-release

# The Debian package, build-deb/pelkarosh_VERSION_ARCH.deb: a Release build with Debian's
# hardening flags, only the targets the package holds, then CPack (which strips the program).
DEB_BUILD := build-deb
deb: deps
	export DEB_BUILD_MAINT_OPTIONS=hardening=+all; \
	CXXFLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	LDFLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
	cmake --preset deb
	cmake --build --preset deb -j $(JOBS) --target package_contents
	cd $(DEB_BUILD) && cpack -G DEB

# Every fuzzing harness with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer (clang 14,
# in build-fuzz; not part of make test): FUZZ_SECONDS each (default 60), FUZZ_JOBS at a time
# (default 1), printing each one's executions and coverage. make test replays their corpus.
FUZZ_BUILD := build-fuzz
fuzz: deps
	@missing="$(call missing,$(FUZZ_PACKAGES))"; if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; $(SUDO) apt-get update && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y $$missing; fi
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	tools/fuzz.sh $(FUZZ_BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-release $(DEB_BUILD) $(FUZZ_BUILD)
