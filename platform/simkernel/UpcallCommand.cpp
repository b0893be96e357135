#include "platform/simkernel/UpcallCommand.h"

#include "platform/simkernel/UpcallPort.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::simkernel {

namespace {

constexpr const char* kPortName = "com.velbin.crated.upcall";
constexpr uint32_t kRequestId = 322514900;

bool parseItem(const std::string& arg, UpcallItem* item) {
    const size_t equals = arg.find('=');
    if (equals == std::string::npos || arg.size() < equals + 3 || arg[equals + 2] != ':')
        return false;
    item->valueType = uint16_t(std::strtoul(arg.substr(0, equals).c_str(), nullptr, 0));
    const char kind = arg[equals + 1];
    const std::string value = arg.substr(equals + 3);
    if (kind == 's') {
        item->isString = true;
        item->text = value;
        return true;
    }
    if (kind != 'u')
        return false;
    item->number = uint32_t(std::strtoul(value.c_str(), nullptr, 0));
    return true;
}

uint32_t wordAt(const std::vector<uint8_t>& bytes, size_t offset) {
    uint32_t value = 0;
    if (offset + 4 <= bytes.size())
        std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

} // namespace

int runUpcallCommand(const std::vector<std::string>& args) {
    bool kernel = true;
    uint32_t id = kRequestId;
    std::vector<UpcallItem> items;
    for (size_t i = 0; i < args.size(); ++i) {
        UpcallItem item;
        if (args[i] == "--public") {
            kernel = false;
        } else if (args[i] == "--id" && i + 1 < args.size()) {
            id = uint32_t(std::strtoul(args[++i].c_str(), nullptr, 0));
        } else if (parseItem(args[i], &item)) {
            items.push_back(std::move(item));
        } else {
            std::fprintf(stderr, "simkernelctl upcall: bad item %s\n", args[i].c_str());
            return 64;
        }
    }
    auto reply = sendUpcall(kPortName, kernel, id, packUpcallItems(items));
    if (!reply) {
        std::fprintf(stderr, "simkernelctl upcall: %s\n", reply.error().description().c_str());
        return 1;
    }
    if (wordAt(reply->message, 4) != 52) {
        std::printf("return code: %d\n", int32_t(wordAt(reply->message, 32)));
        return 0;
    }
    std::printf("return code: 0\n");
    auto replyItems = unpackUpcallItems(reply->outOfLine);
    if (!replyItems) {
        std::fprintf(stderr, "simkernelctl upcall: malformed reply data\n");
        return 1;
    }
    for (const UpcallItem& item : *replyItems) {
        if (item.isString)
            std::printf("%u: %s\n", unsigned(item.valueType), item.text.c_str());
        else
            std::printf("%u: %u\n", unsigned(item.valueType), item.number);
    }
    return 0;
}

} // namespace platform::simkernel
