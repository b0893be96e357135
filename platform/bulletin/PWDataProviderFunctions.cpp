/*
 * Each free function passes its provider pointer and other arguments unchanged to the host that
 * shared() returns, and keeps no state of its own. None of them returns a result, so a provider
 * gets no answer about a bulletin from the call itself.
 */
#include "platform/bulletin/PWDataProviderFunctions.h"

#include "platform/bulletin/PWBulletinHost.h"

namespace platform::bulletin {

void PWDataProviderAddBulletin(PWDataProvider* provider, const PWBulletinRequest& request,
                               bool final) {
    PWBulletinHost::shared().addBulletin(provider, request, final);
}

void PWDataProviderModifyBulletin(PWDataProvider* provider, const PWBulletinRequest& request) {
    PWBulletinHost::shared().modifyBulletin(provider, request);
}

void PWDataProviderWithdrawBulletinsWithRecordID(PWDataProvider* provider,
                                                 const std::string& recordID) {
    PWBulletinHost::shared().withdrawBulletinsWithRecordID(provider, recordID);
}

void PWDataProviderInvalidateBulletins(PWDataProvider* provider) {
    PWBulletinHost::shared().invalidateBulletins(provider);
}

} // namespace platform::bulletin
