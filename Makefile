# The front door. Every target first installs the packages that are missing.

PRESETS := native sanitize win32 win64
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
FUZZERS ?=

.PHONY: demo test dll bench fuzz format tidy clean packages $(PRESETS:%=configure-%) configure-bench

# Checks the format, makes all four builds and runs all their tests as one CTest run; after a failure
# it repeats at the end why each failed test failed.
test: packages
	scripts/format --check
	$(MAKE) --no-print-directory -j --output-sync $(PRESETS:%=configure-%)
	for preset in $(PRESETS); do ninja -C build/$$preset -j $(JOBS) || exit; done
	echo 'subdirs($(PRESETS))' >build/CTestTestfile.cmake
	ctest --test-dir build -j $(JOBS) --output-on-failure --no-tests=error || { scripts/failures; exit 1; }

# Opens the add-in's dialog from a stand-in presentation, or without a display saves screenshots.
demo: configure-win32 configure-native
	ninja -C build/win32 -j $(JOBS) demo
	ninja -C build/native -j $(JOBS) make_samples make_glass_scene make_reflection_scene render_scene
	scripts/demo

# The product: build/win32/bin/LMCIFace.dll.
dll: configure-win32
	ninja -C build/win32 -j $(JOBS) LMCIFace

# Times the native build without assertions, as the DLL is built.
bench: configure-bench
	ninja -C build/bench -j $(JOBS) benchmarks
	scripts/bench

# Runs the FUZZERS (all, unless named) side by side for FUZZ_SECONDS.
fuzz: configure-sanitize
	ninja -C build/sanitize -j $(JOBS) $(or $(FUZZERS:%=%_fuzzer),fuzzers)
	scripts/fuzz $(FUZZ_SECONDS) $(FUZZERS)

format: packages
	scripts/format

# Advice from clang-tidy on the portable code.
tidy: configure-sanitize
	run-clang-tidy-16 -quiet -j $(JOBS) -p build/sanitize '^$(CURDIR)/(platform|engine|filters|addin)/'

clean:
	rm -rf build

packages:
	@scripts/install-packages

$(PRESETS:%=configure-%) configure-bench: configure-%: packages
	@cmake --preset $* --log-level=WARNING >/dev/null
