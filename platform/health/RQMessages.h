#pragma once

#include <string>
#include <vector>

// Recorded, not opened: the recipient lists in the order asked.
void RQLaunchToMessagesWithRecipients(const std::vector<std::string>& recipients);
std::vector<std::vector<std::string>> RQRecordedMessagesLaunches();
void RQClearRecordedMessagesLaunches();
