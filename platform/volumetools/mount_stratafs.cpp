#include "platform/volumetools/VolumeTools.h"

int main(int argc, char** argv) {
    return platform::volumetools::mountMain(argc, argv);
}
