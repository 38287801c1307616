/* Crashes on purpose: the Windows CI step checks that a crashing program
   under Wine ends at once with a non-zero status instead of waiting in a
   debugger. */
int main(void) {
    volatile int* nowhere = 0;
    *nowhere = 1;
    return 0;
}
