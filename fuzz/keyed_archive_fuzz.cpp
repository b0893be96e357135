/*
 * Feeds arbitrary bytes to the unarchiver twice, once expecting a Node and once expecting a
 * property list value or an error, then archives each result again and reads that archive back as
 * a Node. The process aborts if archiving fails, or if a coded object can't be read back. Field
 * values are not compared between the two passes.
 */
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/archiver/JXKeyedArchiver.h"
#include "platform/archiver/JXKeyedUnarchiver.h"

using namespace platform;
using namespace platform::archiver;

namespace {

// A coded class that asks for every kind the archiver decodes, itself included, so the fuzzer
// reaches nested objects, errors and the number readers.
class Node : public JXSecureCoding {
public:
    static constexpr const char* kClassName = "Node";

    ArchivedObject date, text, error, child, list;
    uint32_t number = 0;
    bool flag = false;

    std::string_view classForCoder() const override { return kClassName; }
    void encodeWithCoder(JXKeyedArchiver& coder) const override {
        // Each key and its type must match the read in initWithCoder; a mismatch could go
        // unnoticed here, since only the success of the second decode is checked.
        coder.encodeObject(date, "d");
        coder.encodeObject(text, "s");
        coder.encodeObject(error, "e");
        coder.encodeObject(child, "c");
        coder.encodeObject(list, "l");
        coder.encodeUInt32(number, "n");
        coder.encodeBool(flag, "b");
    }
    static std::shared_ptr<Node> initWithCoder(JXKeyedUnarchiver& coder) {
        auto node = std::make_shared<Node>();
        node->date = coder.decodeObjectOfClass(kJXDate, "d");
        node->text = coder.decodeObjectOfClass(kJXString, "s");
        node->error = coder.decodeObjectOfClass(kJXError, "e");
        // Decoding a child comes back into this method, so the input decides how deep the nesting
        // goes.
        node->child = ArchivedObject(coder.decodeObjectOfClass<Node>("c"));
        const JXClass listClasses[] = {kJXArray, kJXNumber, kJXData, kJXDictionary,
                                       jxClass<Node>()};
        node->list = coder.decodeObjectOfClasses(listClasses, "l");
        node->number = coder.decodeUInt32ForKey("n");
        node->flag = coder.decodeBoolForKey("b");
        return node;
    }
};

} // namespace

// Whatever decodes must archive again and decode from its own archive.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto node = JXKeyedUnarchiver::unarchivedObjectOfClass<Node>({data, size});
    std::vector<JXClass> classes(propertyListClasses().begin(), propertyListClasses().end());
    classes.push_back(kJXError);
    auto any = JXKeyedUnarchiver::unarchivedObjectOfClasses(classes, {data, size});
    // A refused input becomes an empty ArchivedObject, which must archive without error too.
    for (const ArchivedObject& decoded :
         {node.ok() ? ArchivedObject(*node) : ArchivedObject(), any.ok() ? *any : ArchivedObject()}) {
        auto again = JXKeyedArchiver::archivedDataWithRootObject(decoded);
        if (!again.ok())
            std::abort();
        // The decode runs for both values, but its failure counts only for a coded one: a plain
        // string, say, may be refused as a Node.
        if (!JXKeyedUnarchiver::unarchivedObjectOfClass<Node>(*again).ok() &&
            decoded.kind() == ArchivedObject::Kind::Coded)
            std::abort();
    }
    return 0;
}
