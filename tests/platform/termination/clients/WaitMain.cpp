// A process that stays until it is ended.
#include <unistd.h>

int main() {
    for (;;)
        ::pause();
}
