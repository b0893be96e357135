// QTAP payload files named by import clients. The parser runs over the bytes with a delegate
// that builds each entry's element tree as the import does and reads every leaf's values; the
// first byte picks which codes are containers. Any input ends with a status; a crash, a
// leak or an allocation far past the input's size is a finding.
#include "platform/qtap/QTAPCode.h"
#include "platform/qtap/QTAPElement.h"
#include "platform/qtap/QTAPParser.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

using namespace platform::QTAP;

namespace {

class TreeDelegate : public ParserDelegate {
public:
    explicit TreeDelegate(uint8_t rule) : rule_(rule) {}

    void parserDidFinish(int status) override {
        if (status != Parser::Finished && status != Parser::InvalidPayload)
            __builtin_trap();
    }
    bool isContainerCode(uint32_t code) override {
        if (code == QTAPCode("mlit") || code == QTAPCode("mlcl") || code == QTAPCode("apso"))
            return true;
        if (code == QTAPCode("adbs"))
            return rule_ & 1;
        if (code == QTAPCode("aply"))
            return rule_ & 2;
        // Otherwise any code whose low byte the rule names, so deep trees of odd codes occur.
        return (rule_ & 4) && (code & 0xFF) == (rule_ >> 3);
    }
    void didBeginContainer(uint32_t code) override {
        auto element = Element::container(code);
        if (current_)
            current_->appendChildElement(element);
        else
            root_ = element;
        current_ = element;
    }
    void didParseElement(uint32_t code, const uint8_t* bytes, uint32_t length) override {
        auto leaf = Element::leaf(code, bytes, length, true);
        sink_ += uint64_t(leaf->integerValue()) + leaf->stringValue().size();
        if (current_)
            current_->appendChildElement(leaf);
    }
    void didEndContainer(uint32_t code) override {
        if (!current_ || current_->code() != code)
            __builtin_trap();
        current_ = current_->parent();
        if (!current_) {
            (void)root_->childElementWithCode(QTAPCode("mtco"));
            root_.reset();
        }
    }

private:
    uint8_t rule_;
    std::shared_ptr<Element> root_;
    std::shared_ptr<Element> current_;
    uint64_t sink_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    Parser parser(stream);
    auto delegate = std::make_shared<TreeDelegate>(data[0]);
    parser.setDelegate(delegate);
    (void)parser.parse();
    return 0;
}
