#include "installhelper/utilities/ZELog.h"

std::atomic<QLLogHandle*> gLogHandle{nullptr};
