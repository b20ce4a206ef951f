# The two commands of the README: `make run` and `make test`; and
# `make install` (PREFIX, DESTDIR) and `make package` (a Debian package).
BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
DESTDIR ?=
PACKAGE_BUILD ?= $(BUILD)-package

.PHONY: all bootstrap configure build run test bench clean install package

all: build

bootstrap:
	scripts/bootstrap

configure: bootstrap
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/karvel

test: build
	scripts/test $(BUILD)

# The program knows the prefix it is installed under, so it is configured
# with it before it is built.
install: bootstrap
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD) -j $(JOBS) --target karvel
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --strip

# karvel_<version>_<arch>.deb in this folder, from a tree of its own built
# for /usr.
package: bootstrap
	cmake -S . -B $(PACKAGE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
	  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
	cmake --build $(PACKAGE_BUILD) -j $(JOBS) --target karvel
	cd $(PACKAGE_BUILD) && cpack -G DEB
	cp $(PACKAGE_BUILD)/karvel_*.deb .

bench: build
	scripts/bench $(BUILD)

clean:
	rm -rf $(BUILD) $(PACKAGE_BUILD)
