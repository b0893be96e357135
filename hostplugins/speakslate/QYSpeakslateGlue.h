#pragma once

#include "platform/a11y/WUAccessibilityBundle.h"
#include "platform/dispatch/Once.h"

// The bundle's principal: it installs the bulletin view's category the first time it is
// initialised, and loads no further bundles.
class QYSpeakslateGlue : public platform::a11y::WUAccessibilityBundle {
public:
    std::optional<std::vector<std::string>> accessibilityBundles() const override;
    void accessibilityInitializeBundle() override;

private:
    static platform::dispatch::OnceFlag once_;
};
