// migrationpluginwrapper: runs one migration plug-in for the migrator.
#include "platform/migration/KQPluginWrapper.h"

int main(int argc, char** argv) {
    return platform::migration::KQPluginWrapper::run(argc, argv);
}
