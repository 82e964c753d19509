/* What the two floors for the redirected batch run share: the checkbook's constants, the
   entry header, a typed line echoed as Tallywise echoes it, and the wait for a key. */
#ifndef TALLYWISE_BENCH_BATCH_FLOOR_H
#define TALLYWISE_BENCH_BATCH_FLOOR_H

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* The checkbook's constants, which the build reads from app/checkbook_state.h. */
#if !defined(WORK_FILE) || !defined(ENTRIES_PER_PASS) || !defined(ENTRIES_PER_HEADER) || \
    !defined(LINES_PER_PAUSE)
#error "the checkbook's constants come from bench/CMakeLists.txt"
#endif
#define STRINGIFY(x) #x
#define TEXT_OF(x) STRINGIFY(x)

static const char header[] =
    "\r\nTransaction Entry Options: ##### credits, -##### debits, <ENTER> subtotals\r\n"
    "Note: Don't forget to enter a - for debit entries!\r\n\r\n";

/* One typed line without its end (LF or CR LF), echoed after its prompt as Tallywise echoes
   it; 0 at the end of input. */
static int read_line(char* line, size_t size) {
  if (!fgets(line, (int)size, stdin)) return 0;
  size_t length = strcspn(line, "\r\n");
  line[length] = 0;
  fputs(line, stdout);
  fputs("\r\n", stdout);
  return 1;
}

/* "Press any key to continue...": one byte, any byte. */
static void wait_for_key(void) {
  fputs("Press any key to continue...\r\n\r\n", stdout);
  if (getchar() == EOF) exit(0);
}

#endif
