/* A floor for the redirected batch run: the same job as Tallywise with both standard handles
   redirected (title, passes of amounts, listings with the running balance into the screen text
   and the work file, the waits, the hard-copy and exit questions), written plainly in C with
   stdio and printf (C-printf). For the sessions bench_session.py feeds it, its standard output and its work
   file are byte for byte Tallywise's; the benchmark checks that before it times anything.

   Amounts are single precision and the balance is rounded to single precision after every
   addition, as Tallywise keeps them; money is printed as "$$######.##" prints it (a floating
   dollar sign, cents). What the session never asks for (a hard copy, a new starting balance, an
   amount too wide for the template) ends the run with status 2 instead of being imitated. */
#include "batch_floor.h"

/* The 11 characters "$$######.##" makes of a value: a floating dollar sign, cents. */
static void money(char out[12], float value) {
  char digits[32];
  snprintf(digits, sizeof digits, "%s$%.2f", value < 0 ? "-" : "", value < 0 ? -value : value);
  if (strlen(digits) > 11) exit(2);
  snprintf(out, 12, "%11s", digits);
}

int main(void) {
  static char line[256];
  static float amounts[ENTRIES_PER_PASS + 1];
  unlink(WORK_FILE);
  fputs(
      "Tallywise - Version 1.0\r\n(C) 2026 Tallywise. All rights kept.\r\n"
      "... a simple checkbook program ...\r\n",
      stdout);
  wait_for_key();
  float balance = 0;
  for (int pass = 0;; ++pass) {
    char text[12], total[12];
    if (pass == 0) {
      fputs("Type STARTING BALANCE, then press <ENTER>: ", stdout);
      if (!read_line(line, sizeof line)) return 0;
      balance = strtof(line, NULL);
    } else {
      money(text, balance);
      printf("STARTING BALANCE: %s\r\n\r\nInput NEW STARTING BALANCE? (Y/N, NO=Default) ? ", text);
      if (!read_line(line, sizeof line)) return 0;
      if (line[0] == 'Y' || line[0] == 'y') return 2;
      fputs("\r\n", stdout);
    }
    fputs("*** Limit " TEXT_OF(ENTRIES_PER_PASS) " Transactions per Pass ***\r\n\r\n", stdout);
    int count = 0;
    for (int entry = 1; entry <= ENTRIES_PER_PASS; ++entry) {
      if (entry % ENTRIES_PER_HEADER == 1) fputs(header, stdout);
      printf(" %d ) Enter Transaction Amount: $ ", entry);
      if (!read_line(line, sizeof line)) return 0;
      float amount = strtof(line, NULL);
      if (amount == 0) return 2;
      amounts[++count] = amount;
    }
    fputs("\r\nLast transaction entered for this pass!\r\n\r\n", stdout);
    wait_for_key();
    puts("=============================================================================\r");
    /* Rewritten in place and cut at its close only where the old file was longer: a file cut to
       length 0 and closed is written back to the disk at once on ext4, as Tallywise avoids. */
    int descriptor = open(WORK_FILE, O_WRONLY | O_CREAT, 0644);
    FILE* work = descriptor < 0 ? NULL : fdopen(descriptor, "wb");
    if (!work) return 1;
    for (int i = 1; i <= count; ++i) {
      balance = (float)((double)balance + (double)amounts[i]);
      const char* kind = amounts[i] < 0 ? " DEBIT:" : "CREDIT:";
      money(text, amounts[i]);
      money(total, balance);
      printf("%s%s%39sBALANCE: %s\r\n", kind, text, "", total);
      fprintf(work, "%s%s   BALANCE: %s\r\n", kind, text, total);
      if (i % LINES_PER_PAUSE == 0) wait_for_key();
    }
    struct stat old;
    if (fflush(work) != 0 || fstat(descriptor, &old) != 0) return 1;
    if (old.st_size > ftell(work) && ftruncate(descriptor, ftell(work)) != 0) return 1;
    if (fclose(work) != 0) return 1;
    money(total, balance);
    printf(
        "\r\n-----------------------------------------------------------------------------\r\n"
        "%51sFinal Balance: %s\r\n",
        "", total);
    wait_for_key();
    fputs("\r\nPrint HardCopy? (Y/N, ENTER = NO):? ", stdout);
    if (!read_line(line, sizeof line)) return 0;
    if (line[0] == 'Y' || line[0] == 'y') return 2;
    fputs("Exit to DOS? (Y/N, ENTER = NO):? ", stdout);
    if (!read_line(line, sizeof line)) return 0;
    if (line[0] == 'Y' || line[0] == 'y') {
      unlink(WORK_FILE);
      return 0;
    }
  }
}
