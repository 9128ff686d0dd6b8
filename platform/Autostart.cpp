// The start-at-logon entry as an XDG autostart file.
#include "platform/Autostart.h"

#include "platform/AtomicFile.h"
#include "platform/Environment.h"
#include "platform/ProgramFolder.h"

#include <system_error>

namespace tarvo::platform {
namespace {

// One argument of an Exec line in double quotes: the quoting rule escapes " ` $ \ with a backslash, then the
// general string rule doubles every backslash; '%' is a field-code character and is doubled too.
std::string QuoteExecArgument(const std::string &argument) {
    std::string quoted;
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$')
            quoted += "\\\\";
        if (c == '\\')
            quoted += "\\\\\\";
        if (c == '%')
            quoted += '%';
        if (c == '\n') {
            quoted += "\\n";
            continue;
        }
        quoted += c;
    }
    return '"' + quoted + '"';
}

} // namespace

std::filesystem::path AutostartEntryPath(const std::string &title) {
    std::string name = title;
    if (name.empty())
        name = ExecutablePath().filename().string();
    return ConfigHome() / "autostart" / (name + ".desktop");
}

bool IsAutostartEnabled(const std::string &title) {
    std::error_code ec;
    return std::filesystem::exists(AutostartEntryPath(title), ec);
}

bool SetAutostartEnabled(const std::string &title, const std::filesystem::path &executable, bool enabled) {
    try {
        const auto entry = AutostartEntryPath(title);
        std::error_code ec;
        if (!enabled) {
            std::filesystem::remove(entry, ec);
            return !ec;
        }
        if (std::filesystem::exists(entry, ec))
            return true; // present, whatever it holds: nothing to change
        std::filesystem::create_directories(entry.parent_path());
        const std::string name = title.empty() ? executable.filename().string() : title;
        const std::string content = "[Desktop Entry]\n"
                                    "Type=Application\n"
                                    "Name=" +
                                    name +
                                    "\n"
                                    "Exec=" +
                                    QuoteExecArgument(executable.string()) +
                                    " /autorun\n"
                                    "Terminal=false\n"
                                    "X-GNOME-Autostart-enabled=true\n";
        WriteFileAtomically(entry, content);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace tarvo::platform
