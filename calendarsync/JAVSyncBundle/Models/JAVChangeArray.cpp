/*
 * Builds change arrays from a vector or a plain C array, and holds the shared timeout marker.
 */
#include "calendarsync/JAVSyncBundle/Models/JAVChangeArray.h"

std::shared_ptr<JAVChangeArray> JAVChangeArray::initWithArray(std::vector<Object> array) {
    return std::shared_ptr<JAVChangeArray>(new JAVChangeArray(std::move(array)));
}

std::shared_ptr<JAVChangeArray> JAVChangeArray::initWithObjects(const Object* objects,
                                                                size_t count) {
    // A null pointer gives an empty array whatever count says.
    if (!objects)
        return initWithArray({});
    return initWithArray(std::vector<Object>(objects, objects + count));
}

const std::shared_ptr<JAVChangeArray>& JAVChangeArray::timeoutNull() {
    // Its count is 0 like that of an ordinary empty array, so only the pointer tells them apart.
    static const std::shared_ptr<JAVChangeArray> marker = initWithArray({});
    return marker;
}
