// A provisioning profile from the phone: the CMS envelope, its property list and the reads
// and checks made of a profile before any trust decision.
#include "platform/jqv/JQVProfile.h"

#include <cstddef>
#include <cstdint>

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto profile = jqv::JQVProfile::parse({data, size});
    if (!profile)
        return 0;
    const auto& p = *profile;
    (void)p->uuid();
    (void)p->name();
    (void)p->expirationDate();
    (void)p->listsCertificate(Data(16, 1));
    (void)p->checkValidity("5a1c0e7d93b24f68a0d1c2b3e4f5061728394a5b", Date(0));
    Dictionary requested{{"application-identifier", "TEAM.com.example.app"},
                         {"keychain-access-groups", Array{"TEAM.a", "TEAM.b"}},
                         {"get-task-allow", true}};
    (void)p->allowsEntitlements(requested);
    return 0;
}
