/* The second floor for the redirected batch run (C-hand): the job of batch_floor_printf.c, with
   the same stdio for input, output and the work file, but every number formatted by hand
   instead of by printf. For the sessions bench_session.py feeds it, its standard output and its
   work file are byte for byte Tallywise's; the benchmark checks that before it times anything.
   What the session never asks for ends the run with status 2, as in batch_floor_printf.
   A number as its argument gives the work file a buffer of that many bytes, so that it is
   written in pieces of that size, as Tallywise writes it, rather than in one piece a pass. */
#include "batch_floor.h"

/* The 11 characters "$$######.##" makes of a value (a floating dollar sign, cents), by hand. */
static void money(char out[12], float value) {
  double magnitude = value < 0 ? -(double)value : (double)value;
  unsigned long long cents = (unsigned long long)(magnitude * 100 + 0.5);
  char* p = out + 11;
  *p = 0;
  *--p = (char)('0' + cents % 10);
  *--p = (char)('0' + cents / 10 % 10);
  *--p = '.';
  unsigned long long dollars = cents / 100;
  do {
    *--p = (char)('0' + dollars % 10);
    dollars /= 10;
  } while (dollars > 0 && p > out + 2);
  if (dollars > 0 || (value < 0 && p < out + 2)) exit(2);
  *--p = '$';
  if (value < 0) *--p = '-';
  while (p > out) *--p = ' ';
}

/* The decimal digits of a small positive number, by hand. */
static void put_number(int value, FILE* out) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = (char)('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (n > 0) putc(digits[--n], out);
}

static const char blanks[] = "                                                               ";

int main(int argc, char** argv) {
  size_t work_buffer = argc > 1 ? (size_t)atol(argv[1]) : 0;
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
      fputs("STARTING BALANCE: ", stdout);
      fputs(text, stdout);
      fputs("\r\n\r\nInput NEW STARTING BALANCE? (Y/N, NO=Default) ? ", stdout);
      if (!read_line(line, sizeof line)) return 0;
      if (line[0] == 'Y' || line[0] == 'y') return 2;
      fputs("\r\n", stdout);
    }
    fputs("*** Limit " TEXT_OF(ENTRIES_PER_PASS) " Transactions per Pass ***\r\n\r\n", stdout);
    int count = 0;
    for (int entry = 1; entry <= ENTRIES_PER_PASS; ++entry) {
      if (entry % ENTRIES_PER_HEADER == 1) fputs(header, stdout);
      putc(' ', stdout);
      put_number(entry, stdout);
      fputs(" ) Enter Transaction Amount: $ ", stdout);
      if (!read_line(line, sizeof line)) return 0;
      float amount = strtof(line, NULL);
      if (amount == 0) return 2;
      amounts[++count] = amount;
    }
    fputs("\r\nLast transaction entered for this pass!\r\n\r\n", stdout);
    wait_for_key();
    fputs("=============================================================================\r\n", stdout);
    /* Rewritten in place and cut at its close only where the old file was longer: a file cut to
       length 0 and closed is written back to the disk at once on ext4, as Tallywise avoids. */
    int descriptor = open(WORK_FILE, O_WRONLY | O_CREAT, 0644);
    FILE* work = descriptor < 0 ? NULL : fdopen(descriptor, "wb");
    if (!work) return 1;
    /* The C library takes a size only with a buffer of the caller's. */
    static char work_bytes[1 << 16];
    if (work_buffer > sizeof work_bytes) return 1;
    if (work_buffer > 0 && setvbuf(work, work_bytes, _IOFBF, work_buffer) != 0) return 1;
    for (int i = 1; i <= count; ++i) {
      balance = (float)((double)balance + (double)amounts[i]);
      const char* kind = amounts[i] < 0 ? " DEBIT:" : "CREDIT:";
      money(text, amounts[i]);
      money(total, balance);
      fwrite(kind, 1, 7, stdout);
      fwrite(text, 1, 11, stdout);
      fwrite(blanks, 1, 39, stdout);
      fwrite("BALANCE: ", 1, 9, stdout);
      fwrite(total, 1, 11, stdout);
      fwrite("\r\n", 1, 2, stdout);
      fwrite(kind, 1, 7, work);
      fwrite(text, 1, 11, work);
      fwrite("   BALANCE: ", 1, 12, work);
      fwrite(total, 1, 11, work);
      fwrite("\r\n", 1, 2, work);
      if (i % LINES_PER_PAUSE == 0) wait_for_key();
    }
    struct stat old;
    if (fflush(work) != 0 || fstat(descriptor, &old) != 0) return 1;
    if (old.st_size > ftell(work) && ftruncate(descriptor, ftell(work)) != 0) return 1;
    if (fclose(work) != 0) return 1;
    money(total, balance);
    fputs("\r\n-----------------------------------------------------------------------------\r\n",
          stdout);
    fwrite(blanks, 1, 51, stdout);
    fputs("Final Balance: ", stdout);
    fputs(total, stdout);
    fputs("\r\n", stdout);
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
