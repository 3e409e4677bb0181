# Two commands for a new user: `make run` and `make test`.
# Both install the Debian packages that are missing, then build into build/.

SHELL   := /bin/bash

BUILD   := build
SANITIZE_BUILD := build-sanitize
FUZZ_BUILD := build-fuzz
FUZZ_DEBS  := clang libclang-rt-14-dev
FUZZ_SECONDS ?= 60
DEBS    := cmake ninja-build g++ clang-format pkg-config libgtest-dev libgmock-dev libssl-dev fonts-liberation2 \
           qt6-base-dev qt6-qpa-plugins qt6-svg-dev libgl-dev libisal-dev \
           desktop-file-utils appstream shared-mime-info libglib2.0-bin bash-completion man-db \
           python3 xvfb openbox wmctrl x11-utils xdotool dbus-daemon imagemagick
PACKAGE_BUILD := build-package
PACKAGE_DEBS  := dpkg-dev lintian file
PREFIX ?= /usr/local
BENCH_DEBS := time coreutils openssl par2 strace
# quorvel-cli.exe and quorvel.exe: Debian's mingw-w64 cross compiler, and
# wine to run their tests (quorvel.exe's on a display of their own); librsvg
# and ImageMagick make quorvel.exe's pictures and icon.
WINDOWS_BUILD := build-windows
WINDOWS_DEBS  := cmake ninja-build g++-mingw-w64-x86-64-posix googletest wine64 wine librsvg2-bin imagemagick \
                 xvfb openbox x11-utils xdotool dbus-daemon
# groff sets quorvel-cli's manual page as text for the Windows zip; wixl
# (msitools) builds the installer.
PACKAGE_WINDOWS_DEBS := groff-base wixl
SUDO    := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
JOBS    := $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps build test test-sanitize fuzz run bench install package package-check clean \
        windows-deps windows test-windows package-windows

all: build

# dpkg -s tells what is there; apt-get runs only when something is missing.
# A second argument is passed to apt-get install (--no-install-recommends
# keeps wine from bringing a desktop's worth of packages).
define install_missing
	@missing=$$(for p in $(1); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing missing packages:" $$missing; \
	  $(SUDO) apt-get update && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y $(2) $$missing; \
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

# Each libFuzzer target for FUZZ_SECONDS, starting from the kept inputs. A
# crash leaves its input in $(FUZZ_BUILD)/artifacts/; once fixed, keep it in
# fuzz/regressions/<target>/ and the ordinary tests run it from then on.
fuzz: deps
	$(call install_missing,$(FUZZ_DEBS))
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DQUORVEL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@for target in template piece_check glue checksum_file recovery_header; do \
	  corpus=$(FUZZ_BUILD)/corpus/$$target; artifacts=$(FUZZ_BUILD)/artifacts/$$target/; \
	  mkdir -p $$corpus $$artifacts; \
	  echo "== fuzz_$$target for $(FUZZ_SECONDS) s"; \
	  $(FUZZ_BUILD)/bin/fuzz_$$target -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
	    -artifact_prefix=$$artifacts -print_final_stats=1 \
	    $$corpus fuzz/seeds/$$target fuzz/regressions/$$target 2>&1 | \
	    grep -E "^(Done|stat::number_of_executed_units|==|SUMMARY|broken promise)" ; \
	  test $${PIPESTATUS[0]} -eq 0 || { echo "fuzz_$$target found a problem: see $$artifacts"; exit 1; }; \
	done

run: build
	@if [ -x $(BUILD)/bin/quorvel ]; then $(BUILD)/bin/quorvel; else $(BUILD)/bin/quorvel-cli --help; fi

bench: build
	$(call install_missing,$(BENCH_DEBS))
	bash bench/run.sh $(BUILD)/bin/quorvel-cli

# Into $(PREFIX), /usr/local unless given: make install PREFIX=/opt/quorvel
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# A .deb in $(PACKAGE_BUILD)/, built with Debian's hardening flags.
package: deps
	$(call install_missing,$(PACKAGE_DEBS))
	CXXFLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	LDFLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
	  cmake -S . -B $(PACKAGE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
	    -DQUORVEL_BUILD_TESTS=OFF
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	rm -f $(PACKAGE_BUILD)/*.deb
	cd $(PACKAGE_BUILD) && cpack
	@ls $(PACKAGE_BUILD)/*.deb

# The package as Debian's own checker sees it: no error and no warning.
package-check: package
	lintian --fail-on error,warning --tag-display-limit 0 $(PACKAGE_BUILD)/*.deb
	@echo "lintian: no errors, no warnings"

windows-deps:
	$(call install_missing,$(WINDOWS_DEBS),--no-install-recommends)

# $(WINDOWS_BUILD)/quorvel-cli.exe, cross-built; `windows` names no file,
# and the target is phony all the same.
$(WINDOWS_BUILD)/build.ninja: | windows-deps
	cmake -S . -B $(WINDOWS_BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
	  -DQUORVEL_LINUX_CLI=$(CURDIR)/$(BUILD)/bin/quorvel-cli

windows: windows-deps $(WINDOWS_BUILD)/build.ninja
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target quorvel-cli quorvel
	cp $(WINDOWS_BUILD)/bin/quorvel-cli.exe $(WINDOWS_BUILD)/quorvel-cli.exe
	cp $(WINDOWS_BUILD)/bin/quorvel.exe $(WINDOWS_BUILD)/quorvel.exe
	@for exe in quorvel-cli.exe quorvel.exe; do echo "$(WINDOWS_BUILD)/$$exe imports:" && \
	  x86_64-w64-mingw32-objdump -p $(WINDOWS_BUILD)/$$exe | sed -n 's/^\tDLL Name: /  /p'; done

# $(WINDOWS_BUILD)/quorvel-cli-VERSION-windows-x86_64.zip, what a Windows user
# downloads: one folder with quorvel-cli.exe, its manual page and the
# README's command line section as text (packaging/windows/); beside it
# quorvel-VERSION-windows-x86_64.msi, the installer of both programs.
package-windows: windows
	$(call install_missing,$(PACKAGE_WINDOWS_DEBS))
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target windows_texts
	rm -f $(WINDOWS_BUILD)/quorvel-cli-*-windows-x86_64.zip
	cd $(WINDOWS_BUILD) && cpack -G ZIP
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target windows_msi
	@ls $(WINDOWS_BUILD)/quorvel-cli-*-windows-x86_64.zip $(WINDOWS_BUILD)/quorvel-*-windows-x86_64.msi

# The Windows build's tests under wine, in a wine prefix of their own (made
# on the first run, in about 20 s). One wineserver stays up for the whole
# run and wineboot has started wine's services before ctest: otherwise
# they hold ctest's output open long after the tests end. The cross-check
# needs the Linux quorvel-cli too, and the check of the zip the zip.
# quorvel.exe's windows need a display: the whole run has one, Xvfb with
# openbox (tests/desktop/qt/on_desktop.sh), and wine never writes menu
# entries into the host's home (winemenubuilder is off).
WINE_ENV := WINEPREFIX=$(CURDIR)/$(WINDOWS_BUILD)/wine-prefix WINEDEBUG=-all \
            WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
test-windows: package-windows deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target quorvel-cli
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target core_tests cli_tests win32_window_tests
	mkdir -p $(WINDOWS_BUILD)/wine-prefix
	$(WINE_ENV) bash tests/desktop/qt/on_desktop.sh bash -c \
	  'wineserver -p; wine wineboot >/dev/null 2>&1; cd $(WINDOWS_BUILD) && ctest --output-on-failure -j $(JOBS); \
	   status=$$?; wineserver -k; exit $$status'

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) $(PACKAGE_BUILD) $(WINDOWS_BUILD)
