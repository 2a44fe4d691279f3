// Empty: the target exists to build the precompiled header that the tests reuse.
