#include "songlibrary/Daemon/Import/SVDQTAPImportItem.h"

#include "platform/medialib/SV3ImportConversions.h"

namespace songvaultd {

namespace pm = platform::medialib;

SVDQTAPImportItem::SVDQTAPImportItem(Element element) : element_(std::move(element)) {}

SVDQTAPImportItem::Element SVDQTAPImportItem::child(uint32_t code) const {
    return element_ ? element_->childElementWithCode(code) : nullptr;
}

int64_t SVDQTAPImportItem::childInteger(uint32_t code) const {
    auto found = child(code);
    return found ? found->integerValue() : 0;
}

std::string SVDQTAPImportItem::childString(uint32_t code) const {
    auto found = child(code);
    return found ? found->stringValue() : std::string();
}

SVDQTAPImportItem::Element SVDQTAPImportItem::childForKey(pm::SVImportPropertyKey key) const {
    const uint32_t code = pm::SV3QTAPCodeForImportPropertyKey(key);
    return code == 0 ? nullptr : child(code);
}

pm::SV3ImportValue SVDQTAPImportItem::getStringValue(pm::SVImportPropertyKey key) const {
    auto found = childForKey(key);
    return found ? pm::SV3ImportValue{true, found->stringValue()} : pm::SV3ImportValue{};
}

int64_t SVDQTAPImportItem::getIntegerValue(pm::SVImportPropertyKey key) const {
    auto found = childForKey(key);
    return found ? found->integerValue() : 0;
}

float SVDQTAPImportItem::getFloatValue(pm::SVImportPropertyKey key) const {
    auto found = childForKey(key);
    return found ? float(found->integerValue()) : 0.0f;
}

pm::SV3CPPDataRef SVDQTAPImportItem::getDataValue(pm::SVImportPropertyKey key) const {
    auto found = childForKey(key);
    if (!found)
        return nullptr;
    return pm::SV3MakeCPPData(found->binaryValue(), found->binaryLength(), true);
}

bool SVDQTAPImportItem::hasValue(pm::SVImportPropertyKey key) const {
    return childForKey(key) != nullptr;
}

} // namespace songvaultd
