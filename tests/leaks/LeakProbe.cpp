// Loses one block on purpose, so that the sanitizer build's leak report can be
// seen to hold: a block lost in our own code must fail the run, one that libdbus
// keeps (it is given leave in the suppressions) must not.
//
//   leak_probe ours | dbus
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void* volatile lastBlock;

[[gnu::noinline]] void LoseOurBlock() {
  lastBlock = std::malloc(48);
  lastBlock = nullptr;
}

[[gnu::noinline]] bool LoseDbusBlock() {
  // Loaded at run time: the build needs no libdbus headers.
  void* library = dlopen("libdbus-1.so.3", RTLD_NOW);
  if (library == nullptr) {
    std::fprintf(stderr, "leak_probe: cannot load libdbus-1.so.3: %s\n", dlerror());
    return false;
  }
  // A message that is never unreferenced: blocks allocated deep inside the
  // library, as the toolkit's D-Bus thread's are.
  using NewSignal = void* (*)(const char*, const char*, const char*);
  auto newSignal = reinterpret_cast<NewSignal>(dlsym(library, "dbus_message_new_signal"));
  if (newSignal == nullptr) {
    std::fprintf(stderr, "leak_probe: libdbus has no dbus_message_new_signal\n");
    return false;
  }
  lastBlock = newSignal("/org/tivorel/LeakProbe", "org.tivorel.LeakProbe", "Lost");
  if (lastBlock == nullptr) return false;
  lastBlock = nullptr;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "ours") == 0) {
    LoseOurBlock();
  } else if (argc == 2 && std::strcmp(argv[1], "dbus") == 0) {
    if (!LoseDbusBlock()) return 2;
  } else {
    std::fprintf(stderr, "usage: leak_probe ours|dbus\n");
    return 2;
  }
  // Whatever the registers still held of the block is overwritten before the
  // leak check at exit scans them.
  std::printf("block lost\n");
  return 0;
}
