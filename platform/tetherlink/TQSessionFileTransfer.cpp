#include "platform/tetherlink/TQSessionFileTransfer.h"

#include "platform/tetherlink/TQCoderFields.h"

namespace platform::tetherlink {

std::shared_ptr<TQSessionFileTransfer> TQSessionFileTransfer::initWithFile(std::shared_ptr<TQSessionFile> file,
                                                                           std::string transferIdentifier) {
    auto transfer = std::make_shared<TQSessionFileTransfer>();
    transfer->file = std::move(file);
    transfer->transferIdentifier = std::move(transferIdentifier);
    return transfer;
}

std::shared_ptr<TQSessionFileTransfer> TQSessionFileTransfer::initWithCoder(archiver::JXKeyedUnarchiver& c) {
    auto identifier = coder::decodeString(c, "transferIdentifier");
    auto file = c.decodeObjectOfClass<TQSessionFile>("file");
    if (!identifier || !file)
        return nullptr;
    return initWithFile(std::move(file), std::move(*identifier));
}

void TQSessionFileTransfer::encodeWithCoder(archiver::JXKeyedArchiver& c) const {
    c.encodeObject(file, "file");
    c.encodeObject(Value(transferIdentifier), "transferIdentifier");
}

bool TQSessionFileTransfer::operator==(const TQSessionFileTransfer& o) const {
    if (transferIdentifier != o.transferIdentifier)
        return false;
    if (!file || !o.file)
        return !file && !o.file;
    return *file == *o.file;
}

} // namespace platform::tetherlink
