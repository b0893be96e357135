#pragma once

#include <optional>
#include <string>

// The wearer's first name from the address book: the library's fixture "firstName" (none until
// one is scripted).
std::optional<std::string> VGUICopyUserFirstNameFromAddressBook();
