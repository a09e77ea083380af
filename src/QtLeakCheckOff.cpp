// Compiled into every program that links Qt when the project is built with the sanitizers.
// Qt keeps allocations of its own start-up (plugins, fonts, the offscreen platform, thread data)
// until the process ends, which LeakSanitizer reports as leaks that are not ours; these programs
// run with leak detection off. Programs without Qt (the relay, the simulator, the Qt-free tests)
// keep it on. An explicit ASAN_OPTIONS=detect_leaks=1 still turns it back on for a look.
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }
