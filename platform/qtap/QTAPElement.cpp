/*
 * Builds the nodes of a payload tree and decodes leaf bytes on request. Containers gain children
 * through appendChildElement, while a leaf's bytes stay raw until a value reader asks for them.
 */
#include "platform/qtap/QTAPElement.h"

namespace platform::QTAP {

Element::Element(uint32_t code) : code_(code), container_(true) {}

Element::Element(uint32_t code, const uint8_t* bytes, uint32_t length, bool copy)
    : code_(code), container_(false), length_(length) {
    if (copy) {
        copy_.assign(bytes, bytes + length);
        // Copies of an element are deleted and copy_ is not resized later, so this pointer into it
        // stays valid.
        bytes_ = copy_.data();
    } else {
        bytes_ = bytes;
    }
}

std::shared_ptr<Element> Element::container(uint32_t code) {
    return std::make_shared<Element>(code);
}

std::shared_ptr<Element> Element::leaf(uint32_t code, const uint8_t* bytes, uint32_t length,
                                       bool copy) {
    return std::make_shared<Element>(code, bytes, length, copy);
}

void Element::appendChildElement(const std::shared_ptr<Element>& child) {
    // A shared_ptr must already own this element; otherwise weak_from_this is empty and the child
    // gets no parent.
    child->parent_ = weak_from_this();
    children_.push_back(child);
}

std::shared_ptr<Element> Element::childElementWithCode(uint32_t code) const {
    for (const auto& child : children_)
        if (child->code_ == code)
            return child;
    return nullptr;
}

int64_t Element::integerValue() const {
    if (length_ != 1 && length_ != 2 && length_ != 4 && length_ != 8)
        return 0;
    uint64_t value = 0;
    // Bytes 01 02 give 1 << 8 | 2 = 258. Eight bytes with the top bit set come out negative.
    for (uint32_t i = 0; i < length_; ++i)
        value = value << 8 | bytes_[i];
    return int64_t(value);
}

std::string Element::stringValue() const {
    if (length_ == 0)
        return {};
    return std::string(reinterpret_cast<const char*>(bytes_), length_);
}

} // namespace platform::QTAP
