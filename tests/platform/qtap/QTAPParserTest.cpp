/*
 * Feeds byte streams to the parser and compares the exact sequence of delegate calls with the
 * expected one. Writer produces well-formed input, and header() forges lengths that Writer would
 * not produce. During parse() the delegate decides which codes are containers and whether to go
 * on, and receives begin, leaf, end and finish calls in stream order. The status that parse()
 * returns is also the one passed to the finish call. Further tests cover an unreadable stream,
 * large leaves, and the lifetimes of leaf bytes and of the delegate.
 */
#include "platform/qtap/QTAPParser.h"

#include "platform/qtap/QTAPCode.h"
#include "platform/qtap/QTAPElement.h"
#include "platform/qtap/QTAPWriter.h"

#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace platform::QTAP;

namespace {

// Unpacks the code from its high byte down, so 0x61646273 becomes "adbs", the order in which the
// characters stand in the stream.
std::string codeName(uint32_t code) {
    return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

// Writes every call as one line, in order.
class RecordingDelegate : public ParserDelegate {
public:
    std::set<uint32_t> containers;
    // With 3, the first three questions are answered true and the fourth false.
    int continueAnswers = -1; // shouldContinueParsing answers true this many times; -1: always
    uint32_t stopAtLeaf = 0;  // asks the parser to stop from this leaf
    Parser* parser = nullptr;
    std::vector<std::string> events;

    void parserDidFinish(int status) override {
        events.push_back("finish " + std::to_string(status));
    }
    bool shouldContinueParsing() override {
        if (continueAnswers < 0)
            return true;
        return continueAnswers-- > 0;
    }
    // The stream does not mark containers: the same record is descended into or delivered as one
    // leaf depending on this answer.
    bool isContainerCode(uint32_t code) override { return containers.count(code) != 0; }
    void didBeginContainer(uint32_t code) override { events.push_back("begin " + codeName(code)); }
    void didParseElement(uint32_t code, const uint8_t*, uint32_t length) override {
        events.push_back("leaf " + codeName(code) + " " + std::to_string(length));
        if (code == stopAtLeaf)
            parser->stop();
    }
    void didEndContainer(uint32_t code) override { events.push_back("end " + codeName(code)); }
};

std::string bytesOf(const std::vector<uint8_t>& data) {
    return std::string(data.begin(), data.end());
}

// Builds an eight-byte record header that claims a length without supplying the payload. An empty
// leaf gives the four code bytes and a zero length, then bytes 4 to 7 are overwritten high byte
// first: length 12 becomes 00 00 00 0C. Callers append as much or as little payload as the case
// needs.
std::string header(const char (&code)[5], uint32_t length) {
    Writer w;
    w.writeLeaf(QTAPCode(code), {});
    std::string out = bytesOf(w.data());
    for (int i = 0; i < 4; ++i)
        out[size_t(4 + i)] = char(length >> (24 - 8 * i));
    return out;
}

// adbs { muty, mlcl { mlit { svTi "Ab", aefl { aeHD } } } }, then a root leaf.
std::string librarySection() {
    // Each record costs 8 header bytes plus its payload. The adbs payload is 9 (muty) + 8 (mlcl) +
    // 8 (mlit) + 10 (svTi) + 8 (aefl) + 12 (aeHD) = 55 bytes, so the whole section is 8 + 55 + 12
    // = 75. Every beginContainer needs its endContainer before mtco is written, or mtco would not
    // be a root record.
    Writer w;
    w.beginContainer(QTAPCode("adbs"));
    w.writeInteger(QTAPCode("muty"), 0, 1);
    w.beginContainer(QTAPCode("mlcl"));
    w.beginContainer(QTAPCode("mlit"));
    w.writeString(QTAPCode("svTi"), "Ab");
    w.beginContainer(QTAPCode("aefl"));
    w.writeInteger(QTAPCode("aeHD"), 2, 4);
    w.endContainer();
    w.endContainer();
    w.endContainer();
    w.endContainer();
    w.writeInteger(QTAPCode("mtco"), 1, 4);
    return bytesOf(w.data());
}

const std::set<uint32_t> kLibraryContainers = {QTAPCode("adbs"), QTAPCode("mlcl"), QTAPCode("mlit"),
                                               QTAPCode("aefl")};

TEST(QTAPParserTest, DeliversRecordsInOrderAndFinishesWithTheRightStatus) {
    // Status 0 means the stream was read to its end, 3 that the delegate stopped it, and 4 that a
    // length or header does not fit. Events after the failing record must be absent, so no "end"
    // follows for containers still open.
    struct Case {
        const char* name;
        std::string bytes;
        std::set<uint32_t> containers;
        int continueAnswers = -1;
        uint32_t stopAtLeaf = 0;
        int status;
        std::vector<std::string> events;
    };
    const std::string section = librarySection();
    // A length is checked against what is left of the enclosing container before the record is
    // reported. In the child container case adbs holds 16 bytes, the mlcl header takes 8, and its
    // claimed 9 exceed the remaining 8, so not even "begin mlcl" appears. When the stream itself
    // ends early, records that were complete are still delivered: adbs claims 16 bytes, the empty
    // svTi uses 8 and is reported, and the missing 8 then give status 4.
    const Case cases[] = {
        {"nested containers: begin, leaves, end",
         section,
         kLibraryContainers,
         -1,
         0,
         0,
         {"begin adbs", "leaf muty 1", "begin mlcl", "begin mlit", "leaf svTi 2", "begin aefl",
          "leaf aeHD 4", "end aefl", "end mlit", "end mlcl", "end adbs", "leaf mtco 4",
          "finish 0"}},
        {"a section the delegate does not call a container is one leaf",
         section,
         {QTAPCode("mlcl"), QTAPCode("mlit")},
         -1,
         0,
         0,
         {"leaf adbs " + std::to_string(section.size() - 8 - 12), "leaf mtco 4", "finish 0"}},
        {"an empty container opens and closes",
         header("aply", 0),
         {QTAPCode("aply")},
         -1,
         0,
         0,
         {"begin aply", "end aply", "finish 0"}},
        {"an empty stream makes no call but the finish",
         "",
         kLibraryContainers,
         -1,
         0,
         0,
         {"finish 0"}},
        {"a leaf longer than its container",
         header("adbs", 12) + header("svTi", 5) + "abcd",
         kLibraryContainers,
         -1,
         0,
         4,
         {"begin adbs", "finish 4"}},
        {"a header that does not fit in what is left of its container",
         header("adbs", 4) + "abcd",
         kLibraryContainers,
         -1,
         0,
         4,
         {"begin adbs", "finish 4"}},
        {"a child container longer than its parent",
         header("adbs", 16) + header("mlcl", 9) + header("svTi", 0),
         kLibraryContainers,
         -1,
         0,
         4,
         {"begin adbs", "finish 4"}},
        {"a leaf longer than the stream",
         header("svTi", 100) + "short",
         {},
         -1,
         0,
         4,
         {"finish 4"}},
        {"a length far past the stream",
         header("svTi", 0xFFFFFFF0u) + "x",
         {},
         -1,
         0,
         4,
         {"finish 4"}},
        {"a stream that ends inside a container",
         header("adbs", 16) + header("svTi", 0),
         kLibraryContainers,
         -1,
         0,
         4,
         {"begin adbs", "leaf svTi 0", "finish 4"}},
        {"a header cut short", header("svTi", 0).substr(0, 5), {}, -1, 0, 4, {"finish 4"}},
        {"shouldContinueParsing answering false",
         section,
         kLibraryContainers,
         3,
         0,
         3,
         {"begin adbs", "leaf muty 1", "begin mlcl", "finish 3"}},
        {"a stop from the delegate, even at the last record",
         header("svTi", 0) + header("mtco", 0),
         {},
         -1,
         QTAPCode("mtco"),
         3,
         {"leaf svTi 0", "leaf mtco 0", "finish 3"}},
        {"a stop inside containers ends no more of them",
         section,
         kLibraryContainers,
         -1,
         QTAPCode("aeHD"),
         3,
         {"begin adbs", "leaf muty 1", "begin mlcl", "begin mlit", "leaf svTi 2", "begin aefl",
          "leaf aeHD 4", "finish 3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream stream(c.bytes);
        Parser parser(stream);
        // Held here through the parse and after it, because the recorded events are read once
        // parse() has returned.
        auto delegate = std::make_shared<RecordingDelegate>();
        delegate->containers = c.containers;
        delegate->continueAnswers = c.continueAnswers;
        delegate->stopAtLeaf = c.stopAtLeaf;
        // A raw pointer back to the parser lets the delegate call stop() from within a callback;
        // it is valid because both live until the end of this iteration.
        delegate->parser = &parser;
        parser.setDelegate(delegate);
        EXPECT_EQ(parser.parse(), c.status);
        EXPECT_EQ(delegate->events, c.events);
    }
}

TEST(QTAPParserTest, AStreamThatCannotBeReadFinishesWithOne) {
    // Opening a path that does not exist leaves the stream in a failed state before the first
    // read. The delegate must still get its finish call, so that a caller waiting for it is not
    // left hanging.
    std::ifstream missing("/nonexistent/qtap/payload");
    Parser parser(missing);
    auto delegate = std::make_shared<RecordingDelegate>();
    parser.setDelegate(delegate);
    EXPECT_EQ(parser.parse(), Parser::CannotOpen);
    EXPECT_EQ(delegate->events, std::vector<std::string>{"finish 1"});
}

TEST(QTAPParserTest, LeavesLongerThanTheReadChunkArriveWhole) {
    // 300 KiB filled with a pattern that repeats every 256 bytes, so a piece shifted by less than
    // that shows up in the comparison.
    std::vector<uint8_t> big(300 * 1024);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 7);
    Writer w;
    // Small leaves on both sides show that the parser takes up the next header exactly where the
    // big payload ends.
    w.writeString(QTAPCode("svTi"), "x");
    w.writeLeaf(QTAPCode("svCD"), big);
    w.writeString(QTAPCode("svTi"), "y");
    std::istringstream stream(bytesOf(w.data()));
    struct Collect : ParserDelegate {
        std::vector<std::vector<uint8_t>> leaves;
        void didParseElement(uint32_t, const uint8_t* bytes, uint32_t length) override {
            // Copied during the call, so the comparison after the parse does not rely on the
            // parser's buffer.
            leaves.emplace_back(bytes, bytes + length);
        }
    };
    auto delegate = std::make_shared<Collect>();
    Parser parser(stream);
    parser.setDelegate(delegate);
    ASSERT_EQ(parser.parse(), Parser::Finished);
    // Stops the test here on a wrong count, since the next lines index into the vector.
    ASSERT_EQ(delegate->leaves.size(), 3u);
    EXPECT_EQ(delegate->leaves[1], big);
    EXPECT_EQ(delegate->leaves[2], std::vector<uint8_t>{'y'});
}

TEST(QTAPParserTest, ALeafCopiedIntoAnElementOutlivesTheParseBuffer) {
    struct Keep : ParserDelegate {
        std::shared_ptr<Element> kept;
        void didParseElement(uint32_t code, const uint8_t* bytes, uint32_t length) override {
            kept = Element::leaf(code, bytes, length, true);
        }
    };
    // Declared outside the block so that it survives the writer, stream and parser. When the
    // string is read, the element's own copy is all that remains of the bytes.
    auto delegate = std::make_shared<Keep>();
    {
        Writer w;
        w.writeString(QTAPCode("svTi"), "Kept title");
        std::istringstream stream(bytesOf(w.data()));
        Parser parser(stream);
        parser.setDelegate(delegate);
        ASSERT_EQ(parser.parse(), Parser::Finished);
    }
    ASSERT_TRUE(delegate->kept);
    EXPECT_EQ(delegate->kept->stringValue(), "Kept title");
}

TEST(QTAPParserTest, AParserWhoseDelegateIsGoneStillReadsToTheEnd) {
    const std::string section = librarySection();
    std::istringstream stream(section);
    Parser parser(stream);
    // The temporary shared pointer was the sole owner, and the parser does not prolong its life.
    // With nobody to name containers or answer shouldContinueParsing, the parser must neither
    // crash nor treat the silence as a stop.
    parser.setDelegate(std::make_shared<RecordingDelegate>()); // released at once
    EXPECT_EQ(parser.parse(), Parser::Finished);
}

} // namespace
