/* The input/output floor of a whole run: reads FONT once and writes SIZE
 * bytes to OUTPUT, all through one reused 1 MiB buffer, as a converter that
 * keeps constant memory at the least must.
 *
 *   io_floor FONT SIZE OUTPUT
 */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

enum { bufferBytes = 1 << 20 };

int main(int argc, char* argv[]) {
    if (argc != 4) {
        fprintf(stderr, "usage: io_floor FONT SIZE OUTPUT\n");
        return 2;
    }
    static char buffer[bufferBytes];
    const int font = open(argv[1], O_RDONLY);
    if (font < 0) {
        perror(argv[1]);
        return 1;
    }
    ssize_t got;
    while ((got = read(font, buffer, bufferBytes)) > 0) {
    }
    close(font);
    if (got < 0) {
        perror(argv[1]);
        return 1;
    }
    const int output = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (output < 0) {
        perror(argv[3]);
        return 1;
    }
    for (unsigned long long left = strtoull(argv[2], NULL, 10); left > 0;) {
        const size_t part = left < bufferBytes ? (size_t)left : bufferBytes;
        const ssize_t put = write(output, buffer, part);
        if (put <= 0) {
            perror(argv[3]);
            return 1;
        }
        left -= (unsigned long long)put;
    }
    return close(output) == 0 ? 0 : 1;
}
