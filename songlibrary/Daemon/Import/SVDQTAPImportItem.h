#pragma once

#include "platform/medialib/SV3ImportItem.h"
#include "platform/qtap/QTAPElement.h"

#include <memory>

namespace songvaultd {

// One payload entry answered by property key: the key's QTAP code names the child that holds
// its value; a key without a code or without that child has no value.
class SVDQTAPImportItem : public platform::medialib::SV3ImportItem {
public:
    using Element = std::shared_ptr<platform::QTAP::Element>;

    explicit SVDQTAPImportItem(Element element);

    platform::medialib::SV3ImportValue
    getStringValue(platform::medialib::SVImportPropertyKey key) const override;
    int64_t getIntegerValue(platform::medialib::SVImportPropertyKey key) const override;
    float getFloatValue(platform::medialib::SVImportPropertyKey key) const override;
    platform::medialib::SV3CPPDataRef
    getDataValue(platform::medialib::SVImportPropertyKey key) const override;
    bool hasValue(platform::medialib::SVImportPropertyKey key) const override;

    const Element& element() const { return element_; }

protected:
    // The child of the element with the code, or null.
    Element child(uint32_t code) const;
    int64_t childInteger(uint32_t code) const;
    std::string childString(uint32_t code) const;

private:
    Element childForKey(platform::medialib::SVImportPropertyKey key) const;

    const Element element_;
};

} // namespace songvaultd
