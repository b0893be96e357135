/*
 * Copies import requests and turns them into dictionary values and back. All three jobs walk
 * SV3DatabaseImport::forEachField, so a field added to that list is copied, read and written
 * without a change here, and one left out of it is silently dropped.
 */
#include "platform/medialib/SV3DatabaseImport.h"

namespace platform::medialib {

void SV3DatabaseImport::copyInto(SV3DatabaseImport& target) const {
    forEachField([&](const char*, auto member) { target.*member = this->*member; });
}

// Null reads as an engaged optional holding a null request, while a wrong type gives nullopt.
// decode folds the two into a null request.
std::optional<SV3DatabaseImportRef> SV3DatabaseImportCoding::read(const Value& v) {
    if (v.isNull())
        return SV3DatabaseImportRef();
    if (!v.isDictionary())
        return std::nullopt;
    auto request = std::make_shared<SV3DatabaseImport>();
    bool ok = true;
    const Dictionary& d = v.asDictionary();
    SV3DatabaseImport::forEachField([&](const char* name, auto member) {
        using T = std::remove_reference_t<decltype(request.get()->*member)>;
        auto it = d.find(name);
        // forEachField cannot be stopped early, so after one bad field the remaining calls return
        // here.
        if (!ok || it == d.end())
            return;
        auto field = tube::ValueCoding<T>::read(it->second);
        if (!field) {
            ok = false;
            return;
        }
        (*request).*member = std::move(*field);
    });
    return ok ? std::optional(request) : std::nullopt;
}

SV3DatabaseImportRef SV3DatabaseImportCoding::decode(const Value& v) {
    return read(v).value_or(nullptr);
}

Value SV3DatabaseImportCoding::encode(const SV3DatabaseImportRef& request) {
    if (!request)
        return Value();
    Dictionary d;
    SV3DatabaseImport::forEachField([&](const char* name, auto member) {
        using T = std::remove_cvref_t<decltype((*request).*member)>;
        Value value = tube::ValueCoding<T>::encode((*request).*member);
        // Null values are left out, and read then leaves that field at its default.
        if (!value.isNull())
            d[name] = std::move(value);
    });
    return Value(std::move(d));
}

} // namespace platform::medialib
