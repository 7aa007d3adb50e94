// The reference for a build with do-nothing passes: starts PROGRAM COUNT
// times, one after the other, the way the driver starts its passes
// (posix_spawn, then a wait for each), and does nothing else.
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

extern char** environ;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: spawn_ref COUNT PROGRAM\n", stderr);
    return 2;
  }
  const long count = std::strtol(argv[1], nullptr, 10);
  char* words[] = {argv[2], nullptr};
  for (long i = 0; i < count; ++i) {
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[2], nullptr, nullptr, words, environ) != 0) {
      std::perror(argv[2]);
      return 1;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
  }
  return 0;
}
