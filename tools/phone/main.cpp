// phone: the simulated phone on the watch's phone link, for ./run and scripted tests.
#include "tools/phone/PhoneCommands.h"

int main(int argc, char** argv) {
    return phone::runPhoneCommand(std::vector<std::string>(argv + 1, argv + argc));
}
