#include "platform/bulletin/PWBulletinRequest.h"

namespace platform::bulletin {

void PWBulletinRequest::setContextValue(const std::string& key, Value value) {
    context_[key] = std::move(value);
}

const Value* PWBulletinRequest::contextValue(const std::string& key) const {
    return get<Value>(context_, key);
}

Dictionary PWBulletinRequest::dictionary() const {
    Dictionary d{{"sectionID", sectionID}, {"sectionSubtype", sectionSubtype},
                 {"date", date},           {"publisherBulletinID", publisherBulletinID},
                 {"recordID", recordID},   {"title", title},
                 {"subtitle", subtitle},   {"message", message},
                 {"context", context_}};
    if (expirationDate)
        d["expirationDate"] = *expirationDate;
    if (sound)
        d["sound"] = sound->dictionary();
    return d;
}

PWBulletinRequest PWBulletinRequest::fromDictionary(const Dictionary& d) {
    PWBulletinRequest r;
    r.sectionID = getOr<std::string>(d, "sectionID", "");
    r.sectionSubtype = getOr<int64_t>(d, "sectionSubtype", 0);
    if (const Date* date = get<Date>(d, "date"))
        r.date = *date;
    if (const Date* expiry = get<Date>(d, "expirationDate"))
        r.expirationDate = *expiry;
    r.publisherBulletinID = getOr<std::string>(d, "publisherBulletinID", "");
    r.recordID = getOr<std::string>(d, "recordID", "");
    r.title = getOr<std::string>(d, "title", "");
    r.subtitle = getOr<std::string>(d, "subtitle", "");
    r.message = getOr<std::string>(d, "message", "");
    if (const Dictionary* context = get<Dictionary>(d, "context"))
        r.context_ = *context;
    return r;
}

} // namespace platform::bulletin
