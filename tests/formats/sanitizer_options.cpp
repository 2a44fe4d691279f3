// Sanitizer settings of the sanitizer builds of the format tests: an allocation above 256 MB is an error, not
// a null result, and every report ends the run.
extern "C" const char* __asan_default_options() {
    return "max_allocation_size_mb=256:allocator_may_return_null=0";
}

extern "C" const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}

// Qt 5's JSON reader leaks the earlier value of a repeated key. Qt has no frame pointers, so the fast unwinder stops
// inside it and only its library can be named here; the packed script code does not use Qt.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt5Core.so\n";
}

extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
