#include "keybag/sessions/LVUserLookupService.h"

#include "keybag/daemon/LVQueues.h"
#include "keybag/front/LVDictionaryUtilities.h"
#include "keybag/front/LVHostFlags.h"
#include "keybag/front/LVLog.h"
#include "keybag/sessions/LVPasswdTable.h"
#include "keybag/sessions/LVUserSessionKeys.h"
#include "platform/prefs/Preferences.h"
#include "platform/tube/CommandRequest.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Event.h"
#include "platform/daemon/Daemon.h"

#include <algorithm>
#include <cstring>

namespace lockvaultd {

namespace {

constexpr const char* kDefaultPasswordHash = "Qp4vRw0zLkT8e";
constexpr size_t kPasswordHashLength = 13;
constexpr size_t kMaxDirBytes = 1023;
constexpr size_t kMaxNameBytes = 254;
constexpr const char* kShell = "/bin/bash";
constexpr const char* kMobileName = "mobile";
// System accounts of the device root (network, wireless, security) in the fixed group.
constexpr const char* kSystemAccounts[] = {"_netwayd", "_radiod", "_keyringd"};

bool isCryptString(const std::string& text) {
    if (text.size() != kPasswordHashLength)
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '/';
    });
}

std::string clipped(const std::string* text, size_t limit) {
    if (!text)
        return {};
    return text->size() > limit ? text->substr(0, limit) : *text;
}

using Request = platform::tube::CommandRequest;

std::optional<std::string> queryString(const Request& request) {
    return request.get<std::string>("query");
}

std::optional<int64_t> queryNumber(const Request& request) {
    return request.get<int64_t>("query");
}

LVPasswdEntry currentUserEntry() {
    int32_t uid = get_multiuser_current_uid();
    return uid < 0 ? nullptr : lookup_passwdentry_byUID(uid);
}

int64_t entryID(const platform::Dictionary& entry, const char* key) {
    auto it = entry.find(key);
    return it != entry.end() && it->second.isInteger() ? it->second.asInt() : -1;
}

void fillPasswd(platform::Dictionary& reply, const LVPasswdEntry& entry) {
    if (!entry)
        return;
    reply["pw_uid"] = entryID(*entry, kQLVUserSessionIDKey);
    reply["pw_gid"] = entryID(*entry, kQLVUserSessionGroupIDKey);
    reply["pw_dir"] =
        clipped(dict_get_string(*entry, kQLVUserSessionLibqweryHomeDirKey), kMaxDirBytes);
    reply["pw_name"] = clipped(dict_get_string(*entry, kQLVUserSessionShortNameKey), kMaxNameBytes);
    reply["pw_shell"] = kShell;
    reply["pw_passwd"] = lv_lookup_password_hash();
}

// Every user is its own group.
void fillGroup(platform::Dictionary& reply, const LVPasswdEntry& entry) {
    if (!entry)
        return;
    std::string name = clipped(dict_get_string(*entry, kQLVUserSessionShortNameKey), kMaxNameBytes);
    reply["gr_gid"] = entryID(*entry, kQLVUserSessionIDKey);
    reply["gr_name"] = name;
    reply["gr_members"] = platform::Array{name};
}

void fillSystemUsersGroup(platform::Dictionary& reply) {
    platform::Array members{kMobileName};
    for (const char* account : kSystemAccounts)
        members.push_back(account);
    for (auto& name : passwd_table_short_names())
        members.push_back(std::move(name));
    reply["gr_gid"] = int64_t(kLVSystemUsersGID);
    reply["gr_name"] = kLVSystemUsersGroupName;
    reply["gr_members"] = std::move(members);
}

void byUserName(const Request& request, platform::Dictionary& reply) {
    auto name = queryString(request);
    if (!name)
        return;
    fillPasswd(reply, *name == kMobileName ? currentUserEntry() : lookup_passwdentry_byName(*name));
}

void byUID(const Request& request, platform::Dictionary& reply) {
    auto uid = queryNumber(request);
    if (!uid)
        return;
    fillPasswd(reply,
               *uid == kLVMobileUID ? currentUserEntry() : lookup_passwdentry_byUID(int32_t(*uid)));
}

void byGID(const Request& request, platform::Dictionary& reply) {
    auto gid = queryNumber(request);
    if (!gid)
        return;
    if (*gid == kLVSystemUsersGID)
        return fillSystemUsersGroup(reply);
    fillGroup(reply,
              *gid == kLVMobileUID ? currentUserEntry() : lookup_passwdentry_byUID(int32_t(*gid)));
}

void byGroupName(const Request& request, platform::Dictionary& reply) {
    auto name = queryString(request);
    if (!name)
        return;
    if (*name == kLVSystemUsersGroupName)
        return fillSystemUsersGroup(reply);
    fillGroup(reply, *name == kMobileName ? currentUserEntry() : lookup_passwdentry_byName(*name));
}

void groupList(const Request& request, platform::Dictionary& reply) {
    auto name = queryString(request);
    LVPasswdEntry entry = name ? lookup_passwdentry_byName(*name) : nullptr;
    if (!entry)
        return;
    reply["grouplist"] =
        platform::Array{entryID(*entry, kQLVUserSessionGroupIDKey), int64_t(kLVSystemUsersGID)};
}

void available(const Request&, platform::Dictionary& reply) {
    reply["available"] = true;
}

struct RequestRow {
    const char* reqtype;
    void (*fill)(const Request& request, platform::Dictionary& reply);
};

constexpr RequestRow kRequests[] = {
    {"username", byUserName},   {"uid", byUID},           {"gid", byGID},
    {"groupname", byGroupName}, {"grouplist", groupList}, {"available", available},
};

void handleEvent(const std::shared_ptr<platform::tube::Connection>& connection,
                 const platform::tube::Event& event) {
    if (event.isError())
        return;
    auto reply = event.message().createReply();
    if (!reply)
        return;
    reply->body() = handleUserLookupRequest(event.message().body());
    connection->send(*reply);
}

} // namespace

std::string lv_lookup_password_hash() {
    platform::Value value = platform::prefs::copyAppValue(
        kLVLookupPasswordHashKey, kLVLookupPreferencesDomain, platform::prefs::kRootUser);
    if (value.isString() && isCryptString(value.asString()))
        return value.asString();
    return kDefaultPasswordHash;
}

platform::Dictionary handleUserLookupRequest(const platform::Dictionary& body) {
    platform::Dictionary reply;
    Request request(body);
    auto reqtype = request.get<std::string>("reqtype");
    if (!reqtype)
        return reply;
    for (const auto& row : kRequests) {
        if (*reqtype == row.reqtype) {
            row.fill(request, reply);
            break;
        }
    }
    return reply;
}

void lv_serve_user_lookup(platform::daemon::Daemon& daemon) {
    daemon.serveMessages(kLVUserLookupServiceName, handleEvent, lv_queues().lookup);
}

} // namespace lockvaultd
