// Runs a program with openat2 refused, as an old kernel or a container's system-call filter
// refuses it: "refuse_openat2 ENOSYS|EPERM program [arguments]". A seccomp filter answers every
// openat2 call with that error; every other call passes. Before it starts the program it checks
// that the filter holds, so that a row run under it cannot pass by taking openat2 after all.
#include <errno.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/openat2.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__x86_64__)
#define TW_AUDIT_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define TW_AUDIT_ARCH AUDIT_ARCH_AARCH64
#else
#error "no seccomp architecture for this machine"
#endif

int main(int argc, char** argv) {
  int answer = argc > 2 && strcmp(argv[1], "EPERM") == 0 ? EPERM : ENOSYS;
  if (argc < 3 || (answer == ENOSYS && strcmp(argv[1], "ENOSYS") != 0)) {
    fputs("usage: refuse_openat2 ENOSYS|EPERM program [arguments]\n", stderr);
    return 125;
  }
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, TW_AUDIT_ARCH, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ((unsigned)answer & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program = {sizeof filter / sizeof filter[0], filter};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    perror("refuse_openat2: seccomp");
    return 125;
  }
  struct open_how how = {.flags = O_RDONLY | O_DIRECTORY, .resolve = RESOLVE_BENEATH};
  if (syscall(SYS_openat2, AT_FDCWD, ".", &how, sizeof how) != -1 || errno != answer) {
    fputs("refuse_openat2: openat2 is not refused\n", stderr);
    return 125;
  }
  execvp(argv[2], argv + 2);
  perror("refuse_openat2: exec");
  return 127;
}
