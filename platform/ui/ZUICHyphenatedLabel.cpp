#include "platform/ui/ZUICHyphenatedLabel.h"

#include <cctype>
#include <cstring>

namespace platform::ui {

namespace {

constexpr const char* kSoftHyphen = "\xC2\xAD";
// Short words stay whole; a break leaves this many letters on either side at least.
constexpr size_t kShortestHyphenated = 6;
constexpr size_t kLettersBefore = 2;
constexpr size_t kLettersAfter = 3;

bool isVowel(char c) {
    return std::strchr("aeiouyAEIOUY", c) != nullptr;
}

// Letters that sound as one and stay together.
bool isDigraph(char a, char b) {
    static constexpr const char* kDigraphs[] = {"th", "ch", "sh", "ph", "wh", "ck", "ng", "qu"};
    for (const char* d : kDigraphs)
        if (std::tolower(static_cast<unsigned char>(a)) == d[0] &&
            std::tolower(static_cast<unsigned char>(b)) == d[1])
            return true;
    return false;
}

bool isLetter(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

} // namespace

std::vector<size_t> ZUICHyphenatedLabel::hyphenationPoints(const std::string& word) {
    std::vector<size_t> points;
    if (word.size() < kShortestHyphenated)
        return points;
    for (size_t i = kLettersBefore; i + kLettersAfter <= word.size(); ++i) {
        const char before = word[i - 1], at = word[i], after = word[i + 1];
        // vowel-consonant-vowel breaks before the consonant (ta-ble); two consonants
        // between vowels break between them (win-dow).
        const bool vcv = isVowel(before) && !isVowel(at) && isVowel(after);
        const bool vccv = isVowel(word[i - 2]) && !isVowel(before) && !isVowel(at) &&
                          isVowel(after) && !isDigraph(before, at);
        if (vcv || vccv)
            points.push_back(i);
    }
    return points;
}

gfx::TextRun ZUICHyphenatedLabel::run(const WUFont& f, double width) const {
    gfx::TextRun r = WULabel::run(f, width);
    r.wrapWords = true;
    std::string out;
    // For each byte of the old text, where it now starts: the spans move with their text.
    std::vector<size_t> moved(r.text.size() + 1);
    size_t i = 0;
    while (i < r.text.size()) {
        size_t end = i;
        while (end < r.text.size() && isLetter(r.text[end]))
            ++end;
        if (end == i) {
            moved[i] = out.size();
            out += r.text[i++];
            continue;
        }
        const std::string word = r.text.substr(i, end - i);
        // A word with letters outside ASCII is not ours to split.
        const bool wholeWord =
            (end == r.text.size() || static_cast<unsigned char>(r.text[end]) < 0x80) &&
            (i == 0 || static_cast<unsigned char>(r.text[i - 1]) < 0x80);
        const auto points = wholeWord ? hyphenationPoints(word) : std::vector<size_t>{};
        size_t next = 0;
        for (size_t k = 0; k < word.size(); ++k) {
            if (next < points.size() && points[next] == k) {
                out += kSoftHyphen;
                ++next;
            }
            moved[i + k] = out.size();
            out += word[k];
        }
        i = end;
    }
    moved[r.text.size()] = out.size();
    for (auto& span : r.spans) {
        span.start = moved[std::min(span.start, r.text.size())];
        span.end = moved[std::min(span.end, r.text.size())];
    }
    r.text = std::move(out);
    return r;
}

} // namespace platform::ui
