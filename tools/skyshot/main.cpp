// skyshot: asks the photo derivative service for status, termination and resized images,
// as a client of the photo library would, and prints each answer.
//   skyshot status resize file:///private/var/mobile/Media/a.jpg file:///…/b.jpg
//           SkyshotServicesOptionMaximumPixelCountKey=int:3000000
#include "platform/cli/CommandLine.h"
#include "tools/skyshot/SkyshotClient.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    platform::cli::CommandLine line("skyshot", "Requests to the photo derivative service.");
    line.takesDeviceRoot();
    std::vector<std::string> steps;
    line.app().add_option("steps", steps, "The steps, in order")->required()->allow_extra_args();
    line.parseOrExit(argc, argv);
    return skyshot::SkyshotClient(stdout).run(steps);
}
