#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace platform {

// Entries keyed by string, kept sorted by key in one array: a look-up is a binary search, and
// a dictionary costs one allocation however many entries it holds. It offers the operations
// of std::map<std::string, V> with the same results and the same order.
//
// Unlike std::map, inserting or erasing an entry invalidates iterators, references and
// pointers to the entries after it (and to all of them when the array grows). Erase while
// iterating with `it = d.erase(it)`; don't hold a reference to one entry across the
// insertion of another: `d[k] = it->second` reads the entry after d[k] has moved it, while
// insert_or_assign, try_emplace, emplace and insert take their arguments in before any
// entry moves, so `d.insert_or_assign(k, it->second)` is sound. Inserting before the end moves the entries after it, so a large
// dictionary built key by key out of order costs the square of its size: give its entries
// at once (a range, a list, fromUnsortedKeepingLast) and they are sorted once.
template <class V>
class BasicDictionary {
public:
    using key_type = std::string;
    using mapped_type = V;
    // The key is not const, so entries can move within the array; don't change it in place.
    using value_type = std::pair<std::string, V>;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = value_type&;
    using const_reference = const value_type&;
    using Entries = std::vector<value_type>;
    using iterator = typename Entries::iterator;
    using const_iterator = typename Entries::const_iterator;
    using reverse_iterator = typename Entries::reverse_iterator;
    using const_reverse_iterator = typename Entries::const_reverse_iterator;

    // A key given as anything that reads as a string, looked up without making a std::string.
    template <class K>
    static constexpr bool kKeyLike = std::is_convertible_v<const K&, std::string_view> &&
                                     !std::is_convertible_v<const K&, const_iterator>;

    BasicDictionary() = default;
    BasicDictionary(std::initializer_list<value_type> entries) { assign(entries.begin(), entries.end()); }
    template <std::input_iterator It>
    BasicDictionary(It first, It last) {
        assign(first, last);
    }
    BasicDictionary(const BasicDictionary&) = default;
    BasicDictionary(BasicDictionary&&) noexcept = default;
    BasicDictionary& operator=(const BasicDictionary&) = default;
    BasicDictionary& operator=(BasicDictionary&&) noexcept = default;
    BasicDictionary& operator=(std::initializer_list<value_type> entries) {
        entries_.clear();
        assign(entries.begin(), entries.end());
        return *this;
    }

    // Takes entries in any order (readers give them sorted, which costs one check); of equal
    // keys the last one stays, as when each is assigned in turn.
    static BasicDictionary fromUnsortedKeepingLast(Entries entries) {
        BasicDictionary d;
        d.entries_ = std::move(entries);
        d.sortByKey(true);
        return d;
    }
    iterator begin() noexcept { return entries_.begin(); }
    iterator end() noexcept { return entries_.end(); }
    const_iterator begin() const noexcept { return entries_.begin(); }
    const_iterator end() const noexcept { return entries_.end(); }
    const_iterator cbegin() const noexcept { return entries_.cbegin(); }
    const_iterator cend() const noexcept { return entries_.cend(); }
    reverse_iterator rbegin() noexcept { return entries_.rbegin(); }
    reverse_iterator rend() noexcept { return entries_.rend(); }
    const_reverse_iterator rbegin() const noexcept { return entries_.rbegin(); }
    const_reverse_iterator rend() const noexcept { return entries_.rend(); }

    bool empty() const noexcept { return entries_.empty(); }
    size_type size() const noexcept { return entries_.size(); }
    size_type max_size() const noexcept { return entries_.max_size(); }
    void reserve(size_type n) { entries_.reserve(n); }
    void clear() noexcept { entries_.clear(); }
    void swap(BasicDictionary& other) noexcept { entries_.swap(other.entries_); }

    // Look-up.
    iterator find(const std::string& key) { return findIn(*this, std::string_view(key)); }
    const_iterator find(const std::string& key) const { return findIn(*this, std::string_view(key)); }
    template <class K>
        requires kKeyLike<K>
    iterator find(const K& key) {
        return findIn(*this, std::string_view(key));
    }
    template <class K>
        requires kKeyLike<K>
    const_iterator find(const K& key) const {
        return findIn(*this, std::string_view(key));
    }
    size_type count(const std::string& key) const { return contains(key) ? 1 : 0; }
    template <class K>
        requires kKeyLike<K>
    size_type count(const K& key) const {
        return contains(key) ? 1 : 0;
    }
    bool contains(const std::string& key) const { return find(key) != end(); }
    template <class K>
        requires kKeyLike<K>
    bool contains(const K& key) const {
        return find(key) != end();
    }
    V& at(const std::string& key) { return atIn(*this, std::string_view(key)); }
    const V& at(const std::string& key) const { return atIn(*this, std::string_view(key)); }
    template <class K>
        requires kKeyLike<K>
    V& at(const K& key) {
        return atIn(*this, std::string_view(key));
    }
    template <class K>
        requires kKeyLike<K>
    const V& at(const K& key) const {
        return atIn(*this, std::string_view(key));
    }
    iterator lower_bound(std::string_view key) { return lowerIn(*this, key); }
    const_iterator lower_bound(std::string_view key) const { return lowerIn(*this, key); }
    iterator upper_bound(std::string_view key) { return upperIn(*this, key); }
    const_iterator upper_bound(std::string_view key) const { return upperIn(*this, key); }
    std::pair<iterator, iterator> equal_range(std::string_view key) {
        return {lower_bound(key), upper_bound(key)};
    }
    std::pair<const_iterator, const_iterator> equal_range(std::string_view key) const {
        return {lower_bound(key), upper_bound(key)};
    }

    // Insertion.
    V& operator[](const std::string& key) { return try_emplace(key).first->second; }
    V& operator[](std::string&& key) { return try_emplace(std::move(key)).first->second; }

    template <class... Args>
    std::pair<iterator, bool> try_emplace(const std::string& key, Args&&... args) {
        return tryEmplaceAt(lower_bound(key), key, std::forward<Args>(args)...);
    }
    template <class... Args>
    std::pair<iterator, bool> try_emplace(std::string&& key, Args&&... args) {
        return tryEmplaceAt(lower_bound(key), std::move(key), std::forward<Args>(args)...);
    }
    template <class... Args>
    iterator try_emplace(const_iterator hint, const std::string& key, Args&&... args) {
        return tryEmplaceAt(positionFor(hint, key), key, std::forward<Args>(args)...).first;
    }
    template <class... Args>
    iterator try_emplace(const_iterator hint, std::string&& key, Args&&... args) {
        auto at = positionFor(hint, key);
        return tryEmplaceAt(at, std::move(key), std::forward<Args>(args)...).first;
    }

    template <class M>
    std::pair<iterator, bool> insert_or_assign(const std::string& key, M&& value) {
        return assignAt(lower_bound(key), key, std::forward<M>(value));
    }
    template <class M>
    std::pair<iterator, bool> insert_or_assign(std::string&& key, M&& value) {
        auto at = lower_bound(key);
        return assignAt(at, std::move(key), std::forward<M>(value));
    }
    template <class M>
    iterator insert_or_assign(const_iterator hint, const std::string& key, M&& value) {
        return assignAt(positionFor(hint, key), key, std::forward<M>(value)).first;
    }
    template <class M>
    iterator insert_or_assign(const_iterator hint, std::string&& key, M&& value) {
        auto at = positionFor(hint, key);
        return assignAt(at, std::move(key), std::forward<M>(value)).first;
    }

    std::pair<iterator, bool> insert(const value_type& entry) {
        return try_emplace(entry.first, entry.second);
    }
    std::pair<iterator, bool> insert(value_type&& entry) {
        return try_emplace(std::move(entry.first), std::move(entry.second));
    }
    template <class P>
        requires std::is_constructible_v<value_type, P&&>
    std::pair<iterator, bool> insert(P&& entry) {
        return insert(value_type(std::forward<P>(entry)));
    }
    iterator insert(const_iterator hint, const value_type& entry) {
        return try_emplace(hint, entry.first, entry.second);
    }
    iterator insert(const_iterator hint, value_type&& entry) {
        return try_emplace(hint, std::move(entry.first), std::move(entry.second));
    }
    template <class P>
        requires std::is_constructible_v<value_type, P&&>
    iterator insert(const_iterator hint, P&& entry) {
        return insert(hint, value_type(std::forward<P>(entry)));
    }
    // Sorted once, not entry by entry; an entry already here, or an earlier one in the
    // range, wins over a later one with the same key, as std::map's insertion does.
    template <std::input_iterator It>
    void insert(It first, It last) {
        size_t before = entries_.size();
        for (; first != last; ++first)
            entries_.emplace_back(*first);
        if (entries_.size() != before)
            sortByKey();
    }
    void insert(std::initializer_list<value_type> entries) { insert(entries.begin(), entries.end()); }

    template <class... Args>
    std::pair<iterator, bool> emplace(Args&&... args) {
        return insert(value_type(std::forward<Args>(args)...));
    }
    template <class... Args>
    iterator emplace_hint(const_iterator hint, Args&&... args) {
        return insert(hint, value_type(std::forward<Args>(args)...));
    }

    // Moves in the entries of other whose keys this lacks; the others stay in other.
    void merge(BasicDictionary& other) {
        BasicDictionary kept;
        for (auto& entry : other.entries_) {
            auto at = lower_bound(entry.first);
            if (at != end() && at->first == entry.first)
                kept.entries_.push_back(std::move(entry));
            else
                entries_.insert(at, std::move(entry));
        }
        other.entries_ = std::move(kept.entries_);
    }
    void merge(BasicDictionary&& other) { merge(other); }

    // Erasure; an iterator erase answers the entry that followed the erased one.
    iterator erase(iterator at) { return entries_.erase(at); }
    iterator erase(const_iterator at) { return entries_.erase(at); }
    iterator erase(const_iterator first, const_iterator last) { return entries_.erase(first, last); }
    size_type erase(const std::string& key) { return eraseKey(key); }
    template <class K>
        requires kKeyLike<K>
    size_type erase(const K& key) {
        return eraseKey(std::string_view(key));
    }

    friend bool operator==(const BasicDictionary& a, const BasicDictionary& b) {
        return a.entries_ == b.entries_;
    }
    friend void swap(BasicDictionary& a, BasicDictionary& b) noexcept { a.swap(b); }
    template <class Pred>
    friend size_type erase_if(BasicDictionary& d, Pred pred) {
        return size_type(std::erase_if(d.entries_, pred));
    }

private:
    static bool keyLess(const value_type& entry, std::string_view key) {
        return std::string_view(entry.first) < key;
    }
    static bool lessKey(std::string_view key, const value_type& entry) {
        return key < std::string_view(entry.first);
    }

    template <class Self>
    static auto lowerIn(Self& self, std::string_view key) {
        return std::lower_bound(self.entries_.begin(), self.entries_.end(), key, keyLess);
    }
    template <class Self>
    static auto upperIn(Self& self, std::string_view key) {
        return std::upper_bound(self.entries_.begin(), self.entries_.end(), key, lessKey);
    }
    template <class Self>
    static auto findIn(Self& self, std::string_view key) {
        auto at = lowerIn(self, key);
        return at != self.entries_.end() && std::string_view(at->first) == key ? at
                                                                               : self.entries_.end();
    }
    template <class Self>
    static auto& atIn(Self& self, std::string_view key) {
        auto at = findIn(self, key);
        if (at == self.entries_.end())
            throw std::out_of_range("no such key in dictionary");
        return at->second;
    }

    // Where key belongs: the hint when it is right (appending in order is the common case),
    // else a search.
    iterator positionFor(const_iterator hint, std::string_view key) {
        auto at = entries_.begin() + (hint - entries_.cbegin());
        bool afterPrevious = at == entries_.begin() || keyLess(*std::prev(at), key);
        bool beforeHint = at == entries_.end() || !keyLess(*at, key);
        return afterPrevious && beforeHint ? at : lower_bound(key);
    }

    bool holds(iterator at, std::string_view key) {
        return at != entries_.end() && std::string_view(at->first) == key;
    }

    template <class K, class... Args>
    std::pair<iterator, bool> tryEmplaceAt(iterator at, K&& key, Args&&... args) {
        if (holds(at, key))
            return {at, false};
        at = entries_.emplace(at, std::piecewise_construct, std::forward_as_tuple(std::forward<K>(key)),
                              std::forward_as_tuple(std::forward<Args>(args)...));
        return {at, true};
    }

    template <class K, class M>
    std::pair<iterator, bool> assignAt(iterator at, K&& key, M&& value) {
        if (holds(at, key)) {
            at->second = std::forward<M>(value);
            return {at, false};
        }
        return {entries_.emplace(at, std::forward<K>(key), std::forward<M>(value)), true};
    }

    size_type eraseKey(std::string_view key) {
        auto at = findIn(*this, key);
        if (at == entries_.end())
            return 0;
        entries_.erase(at);
        return 1;
    }

    template <class It>
    void assign(It first, It last) {
        if constexpr (std::is_base_of_v<std::forward_iterator_tag,
                                        typename std::iterator_traits<It>::iterator_category>)
            entries_.reserve(size_t(std::distance(first, last)));
        for (; first != last; ++first)
            entries_.emplace_back(*first);
        sortByKey();
    }

    // a < b as std::string orders them; inline, as keys mostly differ in their first bytes and
    // every dictionary read is checked this way.
    static bool keyBefore(const std::string& a, const std::string& b) {
        size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i)
            if (a[i] != b[i])
                return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
        return a.size() < b.size();
    }

    // Sorts by key; of equal keys the first one given stays, or the last one with keepLast.
    void sortByKey(bool keepLast = false) {
        auto byKey = [](const value_type& a, const value_type& b) { return a.first < b.first; };
        auto notIncreasing = [](const value_type& a, const value_type& b) {
            return !keyBefore(a.first, b.first);
        };
        if (std::adjacent_find(entries_.begin(), entries_.end(), notIncreasing) == entries_.end())
            return;
        std::stable_sort(entries_.begin(), entries_.end(), byKey);
        size_t kept = 0;
        for (size_t i = 0; i < entries_.size(); ++i) {
            bool repeatsPrevious = kept > 0 && entries_[kept - 1].first == entries_[i].first;
            if (repeatsPrevious && !keepLast)
                continue;
            size_t to = repeatsPrevious ? kept - 1 : kept++;
            if (to != i)
                entries_[to] = std::move(entries_[i]);
        }
        entries_.erase(entries_.begin() + std::ptrdiff_t(kept), entries_.end());
    }

    Entries entries_;
};

} // namespace platform
