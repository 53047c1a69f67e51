/*
 * Runs a program found through PATH and collects its output over a pipe, then reaps it. The order
 * matters: spawn, close the parent's write end, read to the end, wait.
 */
#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <spawn.h>

#include "platform/os/process.h"
#include "platform/os/run_program.h"

extern char** environ;

namespace tunsel::platform::os {

std::expected<ProgramRun, ProgramError> run_program(const std::vector<std::string>& arguments,
                                                    bool with_errors) {
  if (arguments.empty()) return std::unexpected(ProgramError{true, "no program"});
  int pipe_fds[2];
  // Close-on-exec drops the original pipe descriptors in the child, while the copies that dup2
  // makes at 1 and 2 stay open.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    return std::unexpected(ProgramError{false, "pipe: " + system_error_text(errno)});
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  if (with_errors) {
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (spawned != 0) {
    ::close(pipe_fds[0]);
    return std::unexpected(
        ProgramError{spawned == ENOENT, arguments[0] + ": " + system_error_text(spawned)});
  }
  ProgramRun run;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Reading goes on past the cap so that the child cannot block on a full pipe. The test comes
    // before the append: at 65535 bytes a further 4096 still go in, giving 69631.
    if (run.output.size() < 65536) run.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // After death by a signal, exit_status keeps its initial value.
  if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  return run;
}

}  // namespace tunsel::platform::os
#endif
