// A library that a test plug-in needs and the loader cannot find.
extern "C" __attribute__((visibility("default"))) int gearbayTestDependencyValue() { return 7; }
