// The X and SDL libraries keep some allocations until the process ends; they are not ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libX11.so\n"
         "leak:libSDL2\n"
         "leak:libdbus-1.so\n"
         "leak:libasound.so\n"
         "leak:libpulse\n";
}
