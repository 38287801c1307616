/* Runs a command and appends its wall time in seconds and its peak resident
 * memory in KiB (ru_maxrss of the child) to RESULTS, one line per run. The
 * command inherits the standard streams; the exit status is its own.
 *
 *   measure_run RESULTS COMMAND [ARGUMENT...]
 */
#define _POSIX_C_SOURCE 200809L
#define _DEFAULT_SOURCE
#include <stdio.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now(void) {
    struct timespec time;
    clock_gettime(CLOCK_MONOTONIC, &time);
    return (double)time.tv_sec + (double)time.tv_nsec / 1e9;
}

int main(int argc, char* argv[]) {
    if (argc < 3) {
        fprintf(stderr, "usage: measure_run RESULTS COMMAND [ARGUMENT...]\n");
        return 2;
    }
    const double start = now();
    const pid_t child = fork();
    if (child < 0) {
        perror("fork");
        return 2;
    }
    if (child == 0) {
        execvp(argv[2], argv + 2);
        perror(argv[2]);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (wait4(child, &status, 0, &usage) != child) {
        perror("wait4");
        return 2;
    }
    const double seconds = now() - start;
    FILE* results = fopen(argv[1], "a");
    if (results == NULL) {
        perror(argv[1]);
        return 2;
    }
    fprintf(results, "%.6f %ld\n", seconds, usage.ru_maxrss);
    fclose(results);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
