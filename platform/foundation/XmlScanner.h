#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace platform {

// What the scanner reports of a document it accepts, in document order.
class XmlEventSink {
public:
    virtual void startElement(std::string_view name) = 0;
    virtual void endElement() = 0;
    // Text with its references resolved, possibly in several pieces.
    virtual void characters(std::string_view text) = 0;
    // A sink that has failed stops the scan.
    virtual bool failed() const = 0;

protected:
    ~XmlEventSink() = default;
};

// A strict, quick reader of the plain XML property-list writers produce: UTF-8 without a byte
// order mark, no internal DTD subset, no CDATA, no processing instructions, no namespaces, at
// most one attribute per element, line ends without carriage returns. It answers false for
// anything outside that subset, well-formed or not, and the caller then hands the document to
// the full parser, which decides and words the error. What it accepts, it reports exactly as
// the full parser would.
class XmlScanner {
public:
    static bool scan(std::string_view doc, XmlEventSink& sink);

private:
    XmlScanner(std::string_view doc, XmlEventSink& sink) : s_(doc), sink_(sink) {}

    bool run();
    bool prolog();
    bool content();
    bool epilog();
    bool declaration();
    bool doctype();
    bool comment();
    bool startTag();
    bool endTag();
    bool text();
    bool reference(std::string& out);
    bool attribute();
    bool quoted(std::string_view& value);
    bool name(std::string_view& out);
    bool skipSpace();
    bool literal(std::string_view word);
    // Markup words are a few bytes: compared inline, not through memcmp.
    bool at(std::string_view word) const {
        if (s_.size() - pos_ < word.size())
            return false;
        for (size_t i = 0; i < word.size(); ++i)
            if (s_[pos_ + i] != word[i])
                return false;
        return true;
    }
    bool atEnd() const { return pos_ >= s_.size(); }

    std::string_view s_;
    XmlEventSink& sink_;
    size_t pos_ = 0;
    std::vector<std::string_view> open_;
};

} // namespace platform
