/* The reference of the viewer's open, measured from outside: a plain C program that reads
 * a BINARY COMTRADE set (.cfg and .dat) and converts its samples into the form the
 * recording model keeps them in: per analog channel its raw values as 32-bit integers
 * with their extremes, per status channel a byte a sample, and a time a sample. The
 * arrays come from the C library's heap as it is, so every page they take is fresh, as a
 * program that loads a recording meets them. With --stream it keeps one block of the
 * file's records at a time instead (the same reading and conversion, without memory for
 * the whole recording). It prints a sum of what it read, so that nothing is left out, and
 * ends with 0; a set it cannot read ends it with 1.
 *
 *   plain_read_convert [--stream] set.cfg
 */
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kMaxLine = 4096 };

static int ReadLine(FILE* f, char* line) {
  if (!fgets(line, kMaxLine, f)) return 0;
  line[strcspn(line, "\r\n")] = 0;
  return 1;
}

/* The n-th (from 0) comma-separated field of line as a number. */
static double Field(const char* line, int n) {
  while (n-- > 0) {
    line = strchr(line, ',');
    if (!line) return 0;
    ++line;
  }
  return atof(line);
}

static void* Take(size_t bytes) {
  void* p = malloc(bytes ? bytes : 1);
  if (!p) {
    fprintf(stderr, "out of memory\n");
    exit(1);
  }
  return p;
}

int main(int argc, char** argv) {
  const int stream = argc == 3 && strcmp(argv[1], "--stream") == 0;
  if (argc != 2 + stream) {
    fprintf(stderr, "usage: plain_read_convert [--stream] set.cfg\n");
    return 1;
  }
  const char* name = argv[1 + stream];
  FILE* cfg = fopen(name, "r");
  if (!cfg) return 1;
  char line[kMaxLine];
  int analog = 0, status = 0, rates = 0;
  double rate = 1;
  long samples = 0;
  if (!ReadLine(cfg, line) || !ReadLine(cfg, line)) return 1;
  {
    const char* a = strchr(line, ',');
    const char* d = a ? strchr(a + 1, ',') : NULL;
    if (!d) return 1;
    analog = atoi(a + 1);
    status = atoi(d + 1);
  }
  for (int i = 0; i < analog + status; ++i)
    if (!ReadLine(cfg, line)) return 1;
  if (!ReadLine(cfg, line) || !ReadLine(cfg, line)) return 1; /* frequency, number of rates */
  rates = atoi(line);
  for (int i = 0; i < rates; ++i) {
    if (!ReadLine(cfg, line)) return 1;
    rate = Field(line, 0);
    samples = (long)Field(line, 1);
  }
  fclose(cfg);
  if (analog < 0 || status < 0 || samples <= 0 || rate <= 0) return 1;

  char dat[kMaxLine];
  const size_t stem = strlen(name) >= 4 ? strlen(name) - 4 : 0;
  snprintf(dat, sizeof dat, "%.*s.dat", (int)stem, name);
  const int fd = open(dat, O_RDONLY);
  if (fd < 0) return 1;

  const size_t words = (size_t)(status + 15) / 16;
  const size_t record = 8 + 2 * (size_t)analog + 2 * words;
  const size_t perBlock = ((size_t)1 << 20) / record + 1;
  const size_t kept = stream ? perBlock : (size_t)samples; /* samples an array holds */
  int32_t** raw = Take(sizeof(int32_t*) * (size_t)(analog ? analog : 1));
  int32_t* lo = Take(sizeof(int32_t) * (size_t)(analog ? analog : 1));
  int32_t* hi = Take(sizeof(int32_t) * (size_t)(analog ? analog : 1));
  uint8_t** bits = Take(sizeof(uint8_t*) * (size_t)(status ? status : 1));
  double* time = Take(sizeof(double) * kept);
  for (int a = 0; a < analog; ++a) {
    raw[a] = Take(sizeof(int32_t) * kept);
    lo[a] = INT32_MAX;
    hi[a] = INT32_MIN;
  }
  for (int d = 0; d < status; ++d) bits[d] = Take(kept);

  unsigned char* block = Take(perBlock * record);
  long done = 0;
  while (done < samples) {
    size_t want = (size_t)(samples - done) < perBlock ? (size_t)(samples - done) : perBlock;
    size_t have = 0;
    while (have < want * record) {
      const ssize_t n = read(fd, block + have, want * record - have);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      have += (size_t)n;
    }
    want = have / record;
    if (want == 0) break;
    /* A channel at a time over the block: one array written at a time, as a careful
     * program converts, rather than every array for each record. */
    const size_t at = stream ? 0 : (size_t)done;
    for (size_t r = 0; r < want; ++r) time[at + r] = (double)(done + (long)r) / rate;
    for (int a = 0; a < analog; ++a) {
      int32_t* out = raw[a] + at;
      int32_t l = lo[a], h = hi[a];
      const unsigned char* s = block + 8 + 2 * (size_t)a;
      for (size_t r = 0; r < want; ++r, s += record) {
        const int32_t v = (int16_t)(s[0] | (s[1] << 8));
        out[r] = v;
        if (v != -32768) {
          if (v < l) l = v;
          if (v > h) h = v;
        }
      }
      lo[a] = l;
      hi[a] = h;
    }
    for (int d = 0; d < status; ++d) {
      uint8_t* out = bits[d] + at;
      const unsigned char* w = block + 8 + 2 * (size_t)analog + 2 * (size_t)(d / 16) + (size_t)(d % 16) / 8;
      for (size_t r = 0; r < want; ++r, w += record) out[r] = (*w >> (d % 8)) & 1;
    }
    done += (long)want;
  }
  close(fd);
  if (done != samples) return 1;

  long long sum = 0;
  const size_t last = stream ? (size_t)(samples - 1) % perBlock : (size_t)(samples - 1);
  for (int a = 0; a < analog; ++a) sum += (long long)lo[a] + hi[a] + raw[a][last];
  for (int d = 0; d < status; ++d) sum += bits[d][last];
  printf("%d analog, %d status, %ld samples, sum %lld, last time %.6f\n", analog, status, samples, sum, time[last]);
  return 0;
}
