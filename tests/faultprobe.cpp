// Commits one fault that a sanitizer build reports, named by the argument:
// "leak", "use-after-free" or "undefined" (signed overflow).
// It lets the tests see the reports the sanitizers really print.
#include <climits>
#include <cstdlib>
#include <cstring>

int main(int argc, char *argv[])
{
    const char *fault = argc > 1 ? argv[1] : "";
    if (std::strcmp(fault, "leak") == 0) {
        // volatile: the compiler may not drop an allocation it can see lost.
        void *volatile lost = std::malloc(64);
        lost = nullptr;
        (void)lost;
    } else if (std::strcmp(fault, "use-after-free") == 0) {
        volatile char *buffer = static_cast<char *>(std::malloc(8));
        std::free(const_cast<char *>(buffer));
        buffer[argc] = 1;
    } else if (std::strcmp(fault, "undefined") == 0) {
        volatile int big = INT_MAX;
        volatile int sum = big + argc;
        (void)sum;
    }
    return 0;
}
