// A shared library that is no Xtra: it exports none of the entry points.
extern "C" __attribute__((visibility("default"))) int NotAnXtra() { return 1; }
