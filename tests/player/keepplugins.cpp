// Linked only into the sanitized build: libVLC unloads its plugins when it is released,
// and LeakSanitizer, which reports at exit, then cannot name the code that allocated
// what a plugin left behind. Keeping every library mapped lets each report, and each
// suppression, name its library.
extern "C" int dlclose(void*) {
    return 0;
}
