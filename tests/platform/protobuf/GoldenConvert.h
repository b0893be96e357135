#pragma once

#include <string>

#include "GoldenMessages.h"
#include "golden.pb.h"

// Moves values between our messages and libprotobuf's generated ones, field for field.
namespace platform::protobuf::golden {

inline pbgolden::Leaf toTheirs(const Leaf& l) {
    pbgolden::Leaf t;
    if (l.name)
        t.set_name(*l.name);
    if (l.count.has)
        t.set_count(l.count.value);
    if (l.tags)
        for (const auto& s : *l.tags)
            t.add_tags(s);
    return t;
}

inline pbgolden::Everything toTheirs(const Everything& e) {
    pbgolden::Everything t;
    if (e.flag.has)
        t.set_flag(e.flag.value);
    if (e.small.has)
        t.set_small(e.small.value);
    if (e.signedValue.has)
        t.set_signed_value(e.signedValue.value);
    if (e.large.has)
        t.set_large(e.large.value);
    if (e.real.has)
        t.set_real(e.real.value);
    if (e.text)
        t.set_text(*e.text);
    if (e.blob)
        t.set_blob(std::string(e.blob->begin(), e.blob->end()));
    if (e.leaf)
        *t.mutable_leaf() = toTheirs(*e.leaf);
    if (e.names)
        for (const auto& s : *e.names)
            t.add_names(s);
    if (e.leaves)
        for (const auto& l : *e.leaves)
            *t.add_leaves() = toTheirs(*l);
    if (e.stamp.has)
        t.set_stamp(e.stamp.value);
    if (e.far.has)
        t.set_far(e.far.value);
    return t;
}

inline pbgolden::Envelope toTheirs(const Envelope& e) {
    pbgolden::Envelope t;
    if (e.body)
        *t.mutable_body() = toTheirs(*e.body);
    if (e.note)
        *t.mutable_note() = toTheirs(*e.note);
    if (e.packet.has)
        t.set_packet(e.packet.value);
    return t;
}

inline std::string asString(const platform::Data& d) { return std::string(d.begin(), d.end()); }

inline platform::Data asData(const std::string& s) { return platform::Data(s.begin(), s.end()); }

// "0a 03 61" (spaces optional) to bytes.
inline platform::Data fromHex(const std::string& hex) {
    platform::Data out;
    std::string digits;
    for (char c : hex)
        if (c != ' ')
            digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(uint8_t(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::string toHex(const platform::Data& d) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < d.size(); ++i) {
        if (i)
            out += ' ';
        out += digits[d[i] >> 4];
        out += digits[d[i] & 15];
    }
    return out;
}

} // namespace platform::protobuf::golden
