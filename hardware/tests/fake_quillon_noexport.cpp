// A library without the updater's export.
extern "C" int SomethingElse() { return 1; }
