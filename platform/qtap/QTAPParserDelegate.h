#pragma once

#include <cstdint>

namespace platform::QTAP {

// What a parser tells its delegate, in slot order. The defaults let a delegate answer only
// what it needs: no code is a container, parsing goes on, every event is dropped.
class ParserDelegate {
public:
    virtual ~ParserDelegate() = default;

    virtual void ignoredNotification() {}
    // Once per parse, last: one of the Parser::Status values.
    virtual void parserDidFinish(int status) { (void)status; }
    // Asked before every record.
    virtual bool shouldContinueParsing() { return true; }
    // A container's payload is read as child records; any other record is one leaf.
    virtual bool isContainerCode(uint32_t code) {
        (void)code;
        return false;
    }
    virtual void didBeginContainer(uint32_t code) { (void)code; }
    // The bytes are valid only during the call.
    virtual void didParseElement(uint32_t code, const uint8_t* bytes, uint32_t length) {
        (void)code, (void)bytes, (void)length;
    }
    virtual void didEndContainer(uint32_t code) { (void)code; }
};

} // namespace platform::QTAP
