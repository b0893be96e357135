/*
 * Implements conversion, look-up, printing and comparison for the variant that Value wraps. Const
 * accessors never fail: a mismatched type yields zero, a default or a shared empty object, while
 * the mutable container accessors replace the held value instead. Printing recurses through
 * describe(), which appends to one string and passes the depth down for indentation. Equality
 * first settles numbers across their representations, then leaves the rest to the variant.
 */
#include "platform/foundation/Value.h"

#include <cassert>
#include <cctype>
#include <cstdlib>
#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace platform {

namespace {

// The const accessors return references, so their fallbacks must outlive every call; these shared
// objects serve that purpose.
const std::string kEmptyString;
const Data kEmptyData;
const Array kEmptyArray;
const Dictionary kEmptyDictionary;
const FileDescriptor kNoFd;

} // namespace

bool Value::asBool() const {
    switch (type()) {
    case Type::Bool: return std::get<bool>(v_);
    case Type::Int: return std::get<int64_t>(v_) != 0;
    case Type::UInt: return std::get<uint64_t>(v_) != 0;
    case Type::Double: return std::get<double>(v_) != 0;
    default: return false;
    }
}

int64_t Value::asInt() const {
    switch (type()) {
    case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
    case Type::Int: return std::get<int64_t>(v_);
    // Values above INT64_MAX wrap: UINT64_MAX becomes -1.
    case Type::UInt: return int64_t(std::get<uint64_t>(v_));
    case Type::Double: {
        double d = std::get<double>(v_);
        if (std::isnan(d))
            return 0;
        // The bound is 2^63, because INT64_MAX has no exact double. Casting a double outside the
        // int64 range is undefined, so both ends saturate and NaN gives 0 before the cast is
        // reached.
        if (d >= 9.2233720368547758e18)
            return INT64_MAX;
        if (d <= -9.2233720368547758e18)
            return INT64_MIN;
        return int64_t(d);
    }
    default: return 0;
    }
}

uint64_t Value::asUInt() const {
    if (type() == Type::UInt)
        return std::get<uint64_t>(v_);
    if (type() == Type::Double) {
        double d = std::get<double>(v_);
        // The upper bound is 2^64, exclusive. A negative double goes through asInt() instead and
        // wraps: -1.5 truncates to -1, then becomes UINT64_MAX.
        if (d >= 0 && d < 1.8446744073709552e19)
            return uint64_t(d);
    }
    return uint64_t(asInt());
}

double Value::asDouble() const {
    switch (type()) {
    case Type::Double: return std::get<double>(v_);
    case Type::UInt: return double(std::get<uint64_t>(v_));
    default: return double(asInt());
    }
}

const std::string& Value::asString() const {
    return isString() ? std::get<std::string>(v_) : kEmptyString;
}
const Data& Value::asData() const { return isData() ? std::get<Data>(v_) : kEmptyData; }
Date Value::asDate() const { return isDate() ? std::get<Date>(v_) : Date(); }
Uuid Value::asUuid() const { return isUuid() ? std::get<Uuid>(v_) : Uuid(); }
const Array& Value::asArray() const { return isArray() ? std::get<Array>(v_) : kEmptyArray; }
// Calling this on another type discards what was held and leaves an empty array, so a null Value
// can be filled directly. Test isArray() first if the old content matters.
Array& Value::asArray() {
    if (!isArray())
        v_ = Array();
    return std::get<Array>(v_);
}
const Dictionary& Value::asDictionary() const {
    return isDictionary() ? std::get<Dictionary>(v_) : kEmptyDictionary;
}
Dictionary& Value::asDictionary() {
    // As with the mutable asArray(), a value of another type is lost here.
    if (!isDictionary())
        v_ = Dictionary();
    return std::get<Dictionary>(v_);
}
const FileDescriptor& Value::asFd() const { return isFd() ? std::get<FileDescriptor>(v_) : kNoFd; }

const Value* Value::find(const std::string& key) const {
    if (!isDictionary())
        return nullptr;
    const auto& d = std::get<Dictionary>(v_);
    auto it = d.find(key);
    // The pointer refers to the entry inside this value's dictionary, not to a copy.
    return it == d.end() ? nullptr : &it->second;
}

size_t Value::count() const {
    if (isArray())
        return std::get<Array>(v_).size();
    if (isDictionary())
        return std::get<Dictionary>(v_).size();
    return 0;
}

const char* Value::typeName(Type t) {
    // Indexed by the enum's number, so the order must follow Type: Type::Int is 2 and gives
    // "int64". A new type needs its name at the same position.
    static const char* names[] = {"null", "bool",  "int64", "uint64",     "double", "string",
                                  "data", "date",  "uuid",  "array", "dictionary", "fd"};
    return names[size_t(t)];
}

namespace {

bool needsQuotes(const std::string& s) {
    if (s.empty())
        return true;
    // The loop variable is unsigned because std::isalnum is undefined for negative values other
    // than EOF, which bytes above 0x7F could be as plain char.
    for (unsigned char c : s)
        if (!(std::isalnum(c) || c == '_' || c == '.' || c == '$' || c == '/' || c == ':' || c == '-'))
            return true;
    return false;
}

std::string quoted(const std::string& s) {
    if (!needsQuotes(s))
        return s;
    std::string out = "\"";
    for (char c : s) {
        // The backslash is escaped as well as the quote, so a literal backslash followed by n
        // stays distinct from an escaped newline.
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

std::string formatDouble(double d) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", d);
    // Shortest form that reads back to the same value.
    for (int precision = 1; precision <= 17; ++precision) {
        char shorter[40];
        std::snprintf(shorter, sizeof shorter, "%.*g", precision, d);
        // For 0.25, one digit gives "0.2", which reads back differently, and two give "0.25",
        // which is returned. NaN never equals itself, so it runs through the loop and uses buf.
        if (std::strtod(shorter, nullptr) == d)
            return shorter;
    }
    return buf;
}

void describe(const Value& v, std::string& out, int depth, bool nested);

void indent(std::string& out, int depth) { out.append(size_t(depth) * 4, ' '); }

void describeData(const Data& d, std::string& out) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "{length = %zu, bytes = 0x", d.size());
    out += buf;
    // Up to 24 bytes are printed whole. At 25 the output is the first 8, an ellipsis and the last
    // 4, which cannot overlap.
    size_t shown = d.size() > 24 ? 8 : d.size();
    for (size_t i = 0; i < shown; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", d[i]);
        out += buf;
    }
    if (shown < d.size()) {
        out += " ... ";
        for (size_t i = d.size() - 4; i < d.size(); ++i) {
            std::snprintf(buf, sizeof buf, "%02x", d[i]);
            out += buf;
        }
    }
    out += "}";
}

void describe(const Value& v, std::string& out, int depth, bool nested) {
    switch (v.type()) {
    case Value::Type::Null: out += "<null>"; return;
    case Value::Type::Bool: out += v.asBool() ? "1" : "0"; return;
    case Value::Type::Int: out += std::to_string(v.asInt()); return;
    case Value::Type::UInt: out += std::to_string(v.asUInt()); return;
    case Value::Type::Double: out += formatDouble(v.asDouble()); return;
    // A string is quoted only inside a container or as a key; at the top level it comes out
    // unchanged.
    case Value::Type::String: out += nested ? quoted(v.asString()) : v.asString(); return;
    case Value::Type::Data: describeData(v.asData(), out); return;
    case Value::Type::Date: out += v.asDate().iso8601(); return;
    case Value::Type::Uuid: out += v.asUuid().string(); return;
    case Value::Type::Fd: out += "<fd " + std::to_string(v.asFd().get()) + ">"; return;
    case Value::Type::Array: {
        out += "(\n";
        const auto& a = v.asArray();
        for (size_t i = 0; i < a.size(); ++i) {
            indent(out, depth + 1);
            describe(a[i], out, depth + 1, true);
            // Commas separate array elements and the last gets none, whereas every dictionary
            // entry below ends in a semicolon.
            out += i + 1 < a.size() ? ",\n" : "\n";
        }
        indent(out, depth);
        out += ")";
        return;
    }
    case Value::Type::Dictionary:
        out += "{\n";
        for (const auto& [k, item] : v.asDictionary()) {
            indent(out, depth + 1);
            out += quoted(k) + " = ";
            describe(item, out, depth + 1, true);
            out += ";\n";
        }
        indent(out, depth);
        out += "}";
        return;
    }
}

} // namespace

std::string Value::description() const {
    std::string out;
    describe(*this, out, 0, false);
    return out;
}

bool operator==(const Value& a, const Value& b) {
    if (a.isInteger() && b.isInteger()) {
        if (a.isInt() && b.isInt())
            return a.asInt() == b.asInt();
        if (a.isUInt() && b.isUInt())
            return a.asUInt() == b.asUInt();
        const Value& s = a.isInt() ? a : b;
        const Value& u = a.isInt() ? b : a;
        // Exactly one side is signed here. Without the sign test, -1 would convert to UINT64_MAX
        // and compare equal to it.
        return s.asInt() >= 0 && uint64_t(s.asInt()) == u.asUInt();
    }
    // Integers are rounded to double for this, so 9007199254740993 equals the double
    // 9007199254740992.
    if ((a.isDouble() && b.isInteger()) || (a.isInteger() && b.isDouble()))
        return a.asDouble() == b.asDouble();
    // The variant compares the alternative first, so true and the integer 1 are unequal.
    return a.v_ == b.v_;
}

} // namespace platform
