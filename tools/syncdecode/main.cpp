// Reads what the phone tool printed of a sync session of the registry observer (its XML
// property lists, on standard input) and prints each object the watch sent, decoded.
#include "appregistry/QSTKZStoreSerializer.h"
#include "appregistry/protobuf/QSTPBApplicationWrapper.h"
#include "appregistry/protobuf/QSTPBWorkspaceMetadata.h"
#include "platform/cli/CommandLine.h"
#include "platform/foundation/PropertyList.h"
#include "platform/protobuf/PBCodable.h"

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <unistd.h>

using platform::Dictionary;

static void printChange(const Dictionary& payload) {
    platform::Data data = platform::getOr<platform::Data>(payload, "data", platform::Data{});
    auto object = appregistry::QSTKZStoreSerializer::KZObjectWithData(data);
    auto* message = dynamic_cast<const platform::protobuf::PBCodable*>(object.get());
    if (!message) {
        std::printf("-- %s: no object (%zu bytes)\n",
                    platform::getOr<std::string>(payload, "objectIdentifier", {}).c_str(), data.size());
        return;
    }
    const char* kind = dynamic_cast<const appregistry::QSTPBWorkspaceMetadata*>(object.get()) ? "workspace metadata"
                       : dynamic_cast<const appregistry::QSTPBApplicationWrapper*>(object.get()) ? "application wrapper"
                                                                                                 : "peek card";
    std::printf("-- %s %s\n", kind, object->syncId().c_str());
    auto xml = platform::writePropertyList(platform::Value(message->dictionaryRepresentation()),
                                           platform::PropertyListFormat::Xml);
    if (xml)
        std::fwrite(xml->data(), 1, xml->size(), stdout);
}

int main(int argc, char** argv) {
    platform::cli::CommandLine line(
        "syncdecode", "Decodes the objects of a registry sync session the phone tool printed, read "
                      "from standard input: phone sync ... | syncdecode");
    line.parseOrExit(argc, argv);
    // Typed by hand, a session is never whole: a terminal is a mistake, not an input.
    if (::isatty(STDIN_FILENO)) {
        std::fprintf(stderr, "syncdecode: reads a session from standard input, not a terminal; "
                             "pipe the phone tool's output into it.\n");
        return platform::cli::kUsageExit;
    }
    const std::string in((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    const std::string end = "</plist>";
    size_t start = 0;
    for (size_t at; (at = in.find(end, start)) != std::string::npos; start = at + end.size()) {
        std::string doc = in.substr(start, at + end.size() - start);
        doc.erase(0, doc.find('<'));
        auto v = platform::readPropertyList(std::span(reinterpret_cast<const uint8_t*>(doc.data()), doc.size()));
        if (!v || !v->isDictionary())
            continue;
        const Dictionary* payload = platform::get<Dictionary>(v->asDictionary(), "payload");
        if (payload && platform::getOr<std::string>(*payload, "kz", {}) == "change")
            printChange(*payload);
    }
    return 0;
}
