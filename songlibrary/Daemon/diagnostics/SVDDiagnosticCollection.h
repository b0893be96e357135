#pragma once

namespace songvaultd {

class SVDMutableDiagnostic;

// An owner of daemon state that puts its part into a diagnostic.
class SVDDiagnosticCollection {
public:
    virtual ~SVDDiagnosticCollection() = default;
    virtual void collectDiagnostic(SVDMutableDiagnostic& diagnostic) = 0;
};

} // namespace songvaultd
