#pragma once

namespace watch::demo {

class DemoRun;

// skyshot's first request has svcmgr start Stillforge, which resizes a 12 MP photo to 3 MP
// and makes a poster frame of a clip skyshot generates; both are kept under
// var/screens/stillforge/.
bool photoDerivativeStep(DemoRun& run);

} // namespace watch::demo
