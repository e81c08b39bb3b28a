#pragma once
// Read only by the leak checker of sanitizer builds: SDL and the X, D-Bus and sound libraries
// under it keep some allocations until the process ends. They are not the program's.
// Include in exactly one file of each program that opens the window.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libX11.so\n"
         "leak:libSDL2\n"
         "leak:libdbus-1.so\n"
         "leak:libasound.so\n"
         "leak:libpulse\n";
}
