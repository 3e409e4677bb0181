# Two commands for a new user: `make run` and `make test`.
# Both install the Debian packages that are missing, then build into build/.

BUILD   := build
SANITIZE_BUILD := build-sanitize
DEBS    := cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev fonts-liberation2 \
           qt6-base-dev qt6-qpa-plugins libqt6svg6-dev libqt6svg6 libgl-dev
BENCH_DEBS := time coreutils
SUDO    := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
JOBS    := $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps build test test-sanitize run bench clean

all: build

# dpkg -s tells what is there; apt-get runs only when something is missing.
define install_missing
	@missing=$$(for p in $(1); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing missing packages:" $$missing; \
	  $(SUDO) apt-get update && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; \
	fi
endef

deps:
	$(call install_missing,$(DEBS))

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The whole suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DQUORVEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && QT_QPA_PLATFORM=offscreen \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizer/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

run: build
	@if [ -x $(BUILD)/bin/quorvel ]; then $(BUILD)/bin/quorvel; else $(BUILD)/bin/quorvel-cli --help; fi

bench: build
	$(call install_missing,$(BENCH_DEBS))
	bash bench/run.sh $(BUILD)/bin/quorvel-cli

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
