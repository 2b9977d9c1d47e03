// A shared library for the tests that is not a package: it exports no package descriptor.
extern "C" int NotAPackageAnswer() {
    return 42;
}
