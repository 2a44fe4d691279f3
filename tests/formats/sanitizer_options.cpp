// Sanitizer settings of the sanitizer build of the packed script tests: an allocation above 256 MB is an error, not
// a null result, and every report ends the run.
extern "C" const char* __asan_default_options() {
    return "max_allocation_size_mb=256:allocator_may_return_null=0";
}

extern "C" const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}
