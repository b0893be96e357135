#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform::tube {

// A dictionary-command service's row: the command number, the entitlement its caller needs
// (null: none) and the handler. A daemon with more columns (its own flags) uses a row type of
// its own with a `number` member; the table only needs that.
template <class Handler> struct CommandRow {
    uint64_t number;
    const char* entitlement;
    Handler handler;
};

namespace detail {
[[noreturn]] inline void commandRowOutOfPlace() {
    // Not constexpr: reaching it while building a table fails the build.
    throw "a command row's index differs from its number";
}
} // namespace detail

// Rows in command order, each at the index of its number. Made by tube::commands at compile
// time, so a row out of place does not build.
template <class Row, size_t N> class CommandTable {
public:
    static constexpr size_t size() { return N; }

    // The row of a command, or null for a number past the table.
    constexpr const Row* find(uint64_t number) const {
        return number < N ? &rows_[number] : nullptr;
    }
    constexpr const Row& operator[](size_t i) const { return rows_[i]; }
    constexpr auto begin() const { return rows_.begin(); }
    constexpr auto end() const { return rows_.end(); }

    static constexpr bool inOrder(const Row (&rows)[N]) {
        for (size_t i = 0; i < N; ++i)
            if (rows[i].number != i)
                return false;
        return true;
    }

private:
    template <class R, size_t M> friend consteval CommandTable<R, M> commands(const R (&rows)[M]);
    constexpr explicit CommandTable(const Row (&rows)[N]) {
        for (size_t i = 0; i < N; ++i)
            rows_[i] = rows[i];
    }

    std::array<Row, N> rows_{};
};

//   constexpr auto kCommands = tube::commands<MyRow>({
//       {0, kEntitlement, handlers::create},
//       {1, nullptr,      handlers::list},
//   });
template <class Row, size_t N> consteval CommandTable<Row, N> commands(const Row (&rows)[N]) {
    if (!CommandTable<Row, N>::inOrder(rows))
        detail::commandRowOutOfPlace();
    return CommandTable<Row, N>(rows);
}

} // namespace platform::tube
