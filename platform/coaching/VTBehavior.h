#pragma once

// What kind of install this is, as the health library sees it.
class _VTBehavior {
public:
    // The device information's "InternalBuild" answer, nothing else: no caller can turn the
    // internal-only hooks on.
    static bool isVelbinInternalInstall();
};
