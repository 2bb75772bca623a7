# The two commands of the README, `make test` and `make demo`, and `make bench` and `make fuzz`.
BUILD_DIR      ?= build
SANITIZE_DIR   ?= build-sanitize
BUILD_TYPE     ?= RelWithDebInfo
JOBS           ?= $(shell nproc)
CMAKE_FLAGS    := -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
ifeq ($(CI),true)
CMAKE_FLAGS    += -DQRL_WERROR=ON
endif
DEMO_DIR       ?= demo-output
FUZZ_DIR       ?= build-fuzz
FUZZ_SECONDS   ?= 60

WINDOWS_DIR    ?= build-windows
DIST_DIR       ?= dist

.PHONY: all deps build test test-plain test-sanitize demo bench fuzz windows windows-deps test-windows clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

test-plain: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

test-sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) $(CMAKE_FLAGS) -DQRL_SANITIZE=ON
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(SANITIZE_DIR) --output-on-failure -j $(JOBS)

test: test-plain test-sanitize

# The demo builds only what it runs: the programs, the library and the synthetic scanner.
DEMO_TARGETS   := QrlManager qrlconvert QrlNubo q4sim

demo: deps
	@echo "Building $(DEMO_TARGETS); a first build from a fresh clone takes a few minutes on two cores."
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target $(DEMO_TARGETS)
	bash scripts/demo.sh $(BUILD_DIR) $(DEMO_DIR)

bench: build
	bash scripts/bench.sh $(BUILD_DIR)

# libFuzzer targets built with clang, AddressSanitizer and UndefinedBehaviorSanitizer.
fuzz: deps
	cmake -S . -B $(FUZZ_DIR) $(CMAKE_FLAGS) -DQRL_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz
	FUZZ_SECONDS=$(FUZZ_SECONDS) bash scripts/fuzz.sh $(FUZZ_DIR)

# Windows x64 from this machine: MinGW-w64 and the libraries cross-built from Debian's sources
# (cached in .deps/windows; WINDOWS_QT=1 adds Qt for Windows and so the window), tested under Wine.
windows-deps:
	bash scripts/windows-deps.sh $(if $(filter 1,$(WINDOWS_QT)),--qt)

windows: windows-deps
	JOBS=$(JOBS) bash scripts/windows-package.sh $(WINDOWS_DIR) $(DIST_DIR)

# The test programs that need no window under Wine, and the sample station converted by the
# Windows programs compared byte for byte with the Linux build's outputs.
test-windows: windows-deps deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target QrlManager qrlconvert q4sim
	cmake -S . -B $(WINDOWS_DIR) $(CMAKE_FLAGS) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake
	cmake --build $(WINDOWS_DIR) -j $(JOBS)
	JOBS=$(JOBS) bash scripts/windows-test.sh $(WINDOWS_DIR) $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(FUZZ_DIR) $(DEMO_DIR)
