// hoardtrim_request_client SERVICE REQUEST-FILE: sends the property list of the file as it is,
// a whole request, to the purge registration SERVICE and prints the reply as an XML property
// list. Signed with what Hoardtrim's registrations ask of a caller; exit 1 when no reply came.
#include "platform/foundation/PropertyList.h"
#include "platform/purge/HoardpurgeClient.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: hoardtrim_request_client SERVICE REQUEST-FILE\n");
        std::_Exit(2);
    }
    auto request = platform::readPropertyListFile(argv[2]);
    if (!request || !request->isDictionary()) {
        std::fprintf(stderr, "hoardtrim_request_client: the request is no dictionary\n");
        std::_Exit(2);
    }
    auto reply = platform::purge::HoardpurgeClient(argv[1]).send(request->asDictionary());
    if (!reply.ok()) {
        std::fprintf(stderr, "hoardtrim_request_client: %s\n", reply.error().description().c_str());
        std::_Exit(1);
    }
    auto xml = platform::writeXmlPropertyList(platform::Value(*reply));
    if (xml.ok())
        std::fwrite(xml->data(), 1, xml->size(), stdout);
    std::fflush(stdout);
    std::_Exit(xml.ok() ? 0 : 1);
}
