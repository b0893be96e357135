#include "platform/kz/KZDeletedObject.h"
