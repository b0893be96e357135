/*
 * Builds a message around either bytes or a file path; its type and response identifier stay unset
 * until the caller fills them.
 */
#include "calendarsync/ZULMessage.h"

std::shared_ptr<ZULMessage> ZULMessage::initWithData(platform::Data data) {
    auto message = std::make_shared<ZULMessage>();
    message->setData(std::move(data));
    return message;
}

std::shared_ptr<ZULMessage> ZULMessage::initWithFile(std::string path) {
    auto message = std::make_shared<ZULMessage>();
    message->setPath(std::move(path));
    return message;
}
