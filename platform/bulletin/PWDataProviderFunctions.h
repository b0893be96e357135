#pragma once

#include "platform/bulletin/PWBulletinRequest.h"

#include <string>

namespace platform::bulletin {

class PWDataProvider;

// How a provider publishes: each hands the call to the process's bulletin host, which records
// it and returns without calling any provider (a refetch it causes runs later, on the host's
// thread). Safe from any thread.
void PWDataProviderAddBulletin(PWDataProvider* provider, const PWBulletinRequest& request,
                               bool final);
void PWDataProviderModifyBulletin(PWDataProvider* provider, const PWBulletinRequest& request);
void PWDataProviderWithdrawBulletinsWithRecordID(PWDataProvider* provider,
                                                 const std::string& recordID);
void PWDataProviderInvalidateBulletins(PWDataProvider* provider);

} // namespace platform::bulletin
