# Front door: `make run` and `make test` set up a fresh Debian 12 machine and do the rest.
BUILD ?= build
JOBS ?= $(shell nproc)
# Debian packages the build and the tests need (the README says what each is for).
PACKAGES := cmake g++ make pkg-config libx11-dev libxext-dev libfreetype-dev libfontconfig-dev \
            libpng-dev libstb-dev libgtest-dev libbenchmark-dev fonts-wine xvfb xdotool x11-utils x11-apps \
            desktop-file-utils appstream icewm openbox valgrind xsettingsd dpkg-dev lintian man-db
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps configure build run test asan soak valgrind golden bench bench-startup deb clean

all: build

deps:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y $$missing; \
	fi

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELKAROSH_WERROR=$(if $(CI),ON,OFF)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@tools/run.sh $(BUILD)/app/pelkarosh

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) asan

# The unit suite and the short random input run again under AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer, in their own build folder, without benchmarks or real windows.
ASAN_BUILD ?= build-asan
asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
	  -DPELKAROSH_SANITIZE=ON -DPELKAROSH_WERROR=$(if $(CI),ON,OFF)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -LE realwindow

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
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release
	cmake --build build-release -j $(JOBS) --target pelkarosh_bench canvas_bench
	build-release/bench/pelkarosh_bench
	build-release/bench/canvas_bench

# Start-up against a minimal Xlib window and xlogo on a private Xvfb (not part of `make test`).
bench-startup: deps
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release
	cmake --build build-release -j $(JOBS) --target pelkarosh startup_probe floor_window
	bench/startup/run.sh build-release

# The Debian package, build-deb/pelkarosh_VERSION_ARCH.deb: a Release build with Debian's
# hardening flags, only the targets the package holds, then CPack (which strips the program).
DEB_BUILD ?= build-deb
deb: deps
	export DEB_BUILD_MAINT_OPTIONS=hardening=+all; \
	CXXFLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	LDFLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
	cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
	cmake --build $(DEB_BUILD) -j $(JOBS) --target package_contents
	cd $(DEB_BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-release $(DEB_BUILD)
