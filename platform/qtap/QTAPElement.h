#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::QTAP {

// One node of a payload tree: a container with children, or a leaf with bytes. A child holds
// its parent weakly; the tree lives as long as its root is held.
class Element : public std::enable_shared_from_this<Element> {
public:
    explicit Element(uint32_t code);
    // With copy the leaf keeps its own bytes; without, they must outlive the element.
    Element(uint32_t code, const uint8_t* bytes, uint32_t length, bool copy = true);
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    static std::shared_ptr<Element> container(uint32_t code);
    static std::shared_ptr<Element> leaf(uint32_t code, const uint8_t* bytes, uint32_t length,
                                         bool copy = true);

    uint32_t code() const { return code_; }
    bool isContainer() const { return container_; }
    void appendChildElement(const std::shared_ptr<Element>& child);
    std::shared_ptr<Element> parent() const { return parent_.lock(); }
    const std::vector<std::shared_ptr<Element>>& childElements() const { return children_; }
    // The first child with the code, or null.
    std::shared_ptr<Element> childElementWithCode(uint32_t code) const;

    // Big-endian, unsigned for 1, 2 and 4 bytes; 0 for any other length.
    int64_t integerValue() const;
    // The bytes as UTF-8 text, as they are.
    std::string stringValue() const;
    const uint8_t* binaryValue() const { return bytes_; }
    uint32_t binaryLength() const { return length_; }

private:
    uint32_t code_;
    bool container_;
    std::vector<uint8_t> copy_;
    const uint8_t* bytes_ = nullptr;
    uint32_t length_ = 0;
    std::weak_ptr<Element> parent_;
    std::vector<std::shared_ptr<Element>> children_;
};

} // namespace platform::QTAP
