// A library for a helper to load: code from a file other than its executable.
extern "C" int codesignTestModule() {
    return 1;
}
