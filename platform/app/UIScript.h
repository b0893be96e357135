#pragma once

#include "platform/ui/Geometry.h"

#include <optional>
#include <string>
#include <vector>

namespace platform::app {

// One verb a line, what the UI driver does to an app:
//   tap <class path> | tap <x> <y>         hold <class path> | hold <x> <y>, [seconds]
//   swipe <x1> <y1> <x2> <y2>              crown <revolutions>
//   statusbar      forcepress [item]       background      foreground
//   url <url>      snapshot                test <name>     wait <seconds>
//   shot <name>    (writes name.png)       # a comment; blank lines are nothing
class UIScript {
public:
    enum class Verb {
        Tap,
        Hold,
        Swipe,
        Crown,
        StatusBar,
        ForcePress,
        Background,
        Foreground,
        URL,
        Snapshot,
        Test,
        Wait,
        Shot
    };

    struct Command {
        Verb verb;
        int line = 0;
        std::string target;          // class path, URL, test or shot name
        std::vector<double> numbers; // points, revolutions, seconds, item
        std::optional<ui::Point> point() const;
    };

    struct Error {
        int line;
        std::string message;
    };

    // Every line it understands; each it does not is an error with its number, and skipped.
    static UIScript parse(const std::string& text);

    const std::vector<Command>& commands() const { return commands_; }
    const std::vector<Error>& errors() const { return errors_; }

private:
    static std::optional<Command> parseLine(const std::string& line, int number,
                                            std::string& error);

    std::vector<Command> commands_;
    std::vector<Error> errors_;
};

} // namespace platform::app
