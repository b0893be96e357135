// A trivial program for the verifier to look at. With "wait" it says it is running (one byte
// on stdout, so the parent knows exec is done) and stays until killed.
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "wait") != 0)
        return 0;
    if (::write(1, "r", 1) != 1)
        return 1;
    for (;;)
        ::pause();
}
