// A host that grants no file locks, for whole-program tests: preloaded into lorpurge, it
// answers every lock request and lock query with ENOLCK, as a network mount without lock
// support does. Every other fcntl call goes to the C library.
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>

namespace {

using FcntlFunction = int (*)(int, int, ...);

bool IsLockCommand(int command) {
  return command == F_SETLK || command == F_SETLKW || command == F_GETLK ||
         command == F_OFD_SETLK || command == F_OFD_SETLKW || command == F_OFD_GETLK;
}

int Forward(const char* name, int fd, int command, void* argument) {
  auto real = reinterpret_cast<FcntlFunction>(dlsym(RTLD_NEXT, name));
  if (real == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  return real(fd, command, argument);
}

int NoLocks(const char* name, int fd, int command, va_list arguments) {
  // Every fcntl argument is an int or a pointer, passed in a register of pointer size.
  void* argument = va_arg(arguments, void*);
  if (IsLockCommand(command)) {
    errno = ENOLCK;
    return -1;
  }
  return Forward(name, fd, command, argument);
}

}  // namespace

extern "C" int fcntl(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  int result = NoLocks("fcntl", fd, command, arguments);
  va_end(arguments);
  return result;
}

extern "C" int fcntl64(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  int result = NoLocks("fcntl64", fd, command, arguments);
  va_end(arguments);
  return result;
}
